#!/usr/bin/env node
// Prints when a meeting starts and stops recording from a microphone.
//
//   node watch-meetings.js [PATTERN]
//
// A meeting is a window or browser tab whose title matches PATTERN, a
// regular expression (case-insensitive; by default the usual meeting apps).
// The agent lists the windows and tabs of every other application that
// records from a microphone, so a matching title that appears means that
// meeting started recording, and one that disappears means it stopped. Runs
// until Enter, the end of this program's input, Ctrl-C or SIGTERM.
'use strict';

const readline = require('readline');
const { AgentError, startAgent, stopAgentsOnExit } = require('./quorvel-agent');

const DEFAULT_PATTERN = 'zoom meeting|google meet|meet\\.google\\.com|microsoft teams|webex|jitsi';
const EVERY_MS = 500;

// Matching windows and tabs, keyed by application root and title.
function meetings(snapshot, pattern) {
  const found = new Map();
  for (const window of snapshot.windows) {
    if (pattern.test(window.title)) found.set(JSON.stringify([window.root, window.title]), window);
  }
  return found;
}

function describe(window) {
  return `${JSON.stringify(window.title)} (${window.name || 'unknown app'}, pid ${window.root})`;
}

function main() {
  if (process.argv.length > 3) {
    console.error('usage: node watch-meetings.js [PATTERN]');
    process.exit(2);
  }
  const pattern = new RegExp(process.argv[2] || DEFAULT_PATTERN, 'i');
  stopAgentsOnExit();
  // -Owner: our own processes are marked in the snapshot and never reported as others.
  const agent = startAgent(['-watch', '-Owner', String(process.pid), '-EveryMs', String(EVERY_MS)]);

  let recording = null;
  // One JSON document per line, one line per change.
  readline.createInterface({ input: agent.stdout }).on('line', (line) => {
    const current = meetings(JSON.parse(line), pattern);
    if (recording === null) {
      console.log('watching; press Enter to stop');
      recording = new Map();
    }
    for (const [key, window] of current) {
      if (!recording.has(key)) console.log(`started recording: ${describe(window)}`);
    }
    for (const [key, window] of recording) {
      if (!current.has(key)) console.log(`stopped recording: ${describe(window)}`);
    }
    recording = current;
  });

  const stop = () => agent.stop().catch(() => {});
  process.stdin.once('data', stop);
  process.stdin.once('end', stop);

  agent.finished.then(
    () => process.exit(),
    (error) => {
      console.error(error instanceof AgentError ? error.message : `cannot run the agent: ${error.message}`);
      process.exit(1);
    });
}

main();
