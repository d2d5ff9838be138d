// Starting quorvel-audio from a Node or Electron main process (Node's own
// modules only). The agent is a child process: its command line picks the
// job, stdout carries the result, one line on stderr says why a job failed
// (exit status 1). The long jobs (-Capture, -watch) run until the owner
// closes the agent's stdin; an owner that dies closes that pipe too, so the
// agent never outlives it.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const AGENT_NAME = 'quorvel-audio';
// How long a stopped agent may take to finish before it is killed.
const STOP_GRACE_MS = 5000;

class AgentError extends Error {
  constructor(status, message) {
    super(`${AGENT_NAME} failed (status ${status}): ${message || 'no error line'}`);
    this.status = status;
    this.agentMessage = message;
  }
}

// Where the binary is, in this order:
// - $QUORVEL_AUDIO_BINARY;
// - a packaged Electron app: electron-builder's "extraResources" puts it in
//   resources/bin, "asarUnpack" in resources/app.asar.unpacked/bin (code in
//   an asar archive cannot be executed);
// - a bin/ folder beside this module during development (with its asar path
//   mapped to the unpacked copy);
// - the installed one on PATH (the Debian package's /usr/bin).
function agentPath() {
  if (process.env.QUORVEL_AUDIO_BINARY) return process.env.QUORVEL_AUDIO_BINARY;
  const candidates = [];
  if (process.resourcesPath) {
    candidates.push(path.join(process.resourcesPath, 'bin', AGENT_NAME));
    candidates.push(path.join(process.resourcesPath, 'app.asar.unpacked', 'bin', AGENT_NAME));
  }
  candidates.push(path.join(__dirname.replace(/app\.asar(?=$|[\\/])/, 'app.asar.unpacked'), 'bin', AGENT_NAME));
  for (const candidate of candidates) {
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not there: the next one
    }
  }
  return AGENT_NAME;
}

// Every agent still running, so none is left behind when the owner exits.
const running = new Set();

// The last line of what the agent wrote on stderr: its error line.
function lastLine(text) {
  const lines = text.trim().split('\n');
  return lines[lines.length - 1];
}

// Spawns the agent; `done` settles with its status and the last stderr line.
function spawnAgent(args) {
  const child = spawn(agentPath(), args, { stdio: ['pipe', 'pipe', 'pipe'] });
  running.add(child);
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => { stderr += text; });
  // Writing to an agent that has ended already is not an error here: its exit says what happened.
  child.stdin.on('error', () => {});
  const done = new Promise((resolve, reject) => {
    child.on('error', (error) => { running.delete(child); reject(error); });  // e.g. binary not found
    child.on('close', (code, signal) => {
      running.delete(child);
      resolve({ status: code === null ? 128 + os.constants.signals[signal] : code,
                message: lastLine(stderr) });
    });
  });
  return { child, done };
}

// A long job (-Capture, -watch). stop() closes its stdin and resolves once
// the agent ended; it rejects with AgentError when the agent failed.
function startAgent(args) {
  const { child, done } = spawnAgent(args);
  const finished = done.then(({ status, message }) => {
    if (status !== 0) throw new AgentError(status, message);
  });
  finished.catch(() => {});  // the caller sees it through stop() or `finished`
  function stop() {
    child.stdin.end();
    const killer = setTimeout(() => child.kill('SIGKILL'), STOP_GRACE_MS);
    return finished.finally(() => clearTimeout(killer));
  }
  return { stdout: child.stdout, stop, finished };
}

// A one-shot job (-devices, -list, -protect, -unprotect): resolves with its stdout.
function runAgent(args, input = '') {
  const { child, done } = spawnAgent(args);
  const chunks = [];
  child.stdout.on('data', (chunk) => chunks.push(chunk));
  child.stdin.end(input);
  return done.then(({ status, message }) => {
    if (status !== 0) throw new AgentError(status, message);
    return Buffer.concat(chunks);
  });
}

// Stops every running agent: on SIGINT, SIGTERM or SIGHUP the owner first
// closes their stdin and lets them finish, then exits; on any other exit
// they are killed. An Electron main process calls stopAll() from
// app.on('will-quit') instead (with event.preventDefault() until it settles).
function stopAll() {
  return Promise.allSettled([...running].map((child) => {
    child.stdin.end();
    return new Promise((resolve) => {
      const killer = setTimeout(() => child.kill('SIGKILL'), STOP_GRACE_MS);
      child.once('close', () => { clearTimeout(killer); resolve(); });
    });
  }));
}

// Installs the signal handlers; `beforeExit` runs after the agents stopped
// (e.g. to finish a file), then the process exits with 128 + the signal.
// Examples end with process.exit() after a normal stop, so a stop caused by
// a signal keeps that status.
function stopAgentsOnExit(beforeExit = () => {}) {
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.once(signal, () => {
      // Set first: whichever path ends the process then reports the signal.
      process.exitCode = 128 + os.constants.signals[signal];
      stopAll().then(beforeExit).finally(() => process.exit());
    });
  }
  process.on('exit', () => {
    for (const child of running) child.kill('SIGKILL');
  });
}

module.exports = { AgentError, agentPath, startAgent, runAgent, stopAll, stopAgentsOnExit };
