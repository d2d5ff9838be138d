#!/usr/bin/env node
// Records a microphone (or any capture source) into a WAV file.
//
//   node capture-wav.js OUT.wav [SOURCE]
//
// SOURCE is what -Capture takes: mic (default), mic=UID, system, system=UID
// or a process id. Recording stops on Enter, at the end of this program's
// input, or on Ctrl-C / SIGTERM; the WAV file is complete in every case.
'use strict';

const fs = require('fs');
const { AgentError, startAgent, stopAgentsOnExit } = require('./quorvel-agent');

const RATE = 16000; // the agent's PCM: 16 kHz, mono, signed 16-bit little-endian
const SAMPLE_BYTES = 2;
const HEADER_BYTES = 44;

// A canonical PCM WAV header for `dataBytes` bytes of samples.
function wavHeader(dataBytes) {
  const header = Buffer.alloc(HEADER_BYTES);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + dataBytes, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);                  // fmt chunk size
  header.writeUInt16LE(1, 20);                   // PCM
  header.writeUInt16LE(1, 22);                   // channels
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * SAMPLE_BYTES, 28); // bytes per second
  header.writeUInt16LE(SAMPLE_BYTES, 32);        // bytes per frame
  header.writeUInt16LE(16, 34);                  // bits per sample
  header.write('data', 36);
  header.writeUInt32LE(dataBytes, 40);
  return header;
}

// Writes whole samples as they come; finish() puts the final sizes in the header.
function wavWriter(path) {
  const fd = fs.openSync(path, 'w');
  fs.writeSync(fd, wavHeader(0));
  let dataBytes = 0;
  let pending = Buffer.alloc(0); // reads may split a sample
  let finished = false;
  return {
    write(chunk) {
      pending = Buffer.concat([pending, chunk]);
      const whole = pending.length - (pending.length % SAMPLE_BYTES);
      fs.writeSync(fd, pending, 0, whole);
      dataBytes += whole;
      pending = pending.subarray(whole);
    },
    finish() {
      if (finished) return dataBytes;
      finished = true;
      fs.writeSync(fd, wavHeader(dataBytes), 0, HEADER_BYTES, 0);
      fs.closeSync(fd);
      return dataBytes;
    },
  };
}

function main() {
  const [outPath, source = 'mic'] = process.argv.slice(2);
  if (!outPath || process.argv.length > 4) {
    console.error('usage: node capture-wav.js OUT.wav [SOURCE]');
    process.exit(2);
  }
  const wav = wavWriter(outPath);
  stopAgentsOnExit(() => wav.finish());
  const agent = startAgent(['-Capture', source]);

  let started = false;
  agent.stdout.on('data', (chunk) => {
    if (!started) {
      console.log(`recording ${source} into ${outPath}; press Enter to stop`);
      started = true;
    }
    wav.write(chunk);
  });
  // Enter or the end of our input stops the recording.
  const stop = () => agent.stop().catch(() => {});
  process.stdin.once('data', stop);
  process.stdin.once('end', stop);

  // The stream ends when the agent exits: after a stop, or on a failure.
  agent.finished.then(
    () => {
      const bytes = wav.finish();
      console.log(`wrote ${(bytes / SAMPLE_BYTES / RATE).toFixed(2)} s to ${outPath}`);
      process.exit();
    },
    (error) => {
      wav.finish();
      console.error(error instanceof AgentError ? error.message : `cannot run the agent: ${error.message}`);
      process.exit(1);
    });
}

main();
