#!/usr/bin/env node
// Seals a file's bytes under the key in the user's secret store, or opens them.
//
//   node seal-file.js seal PLAIN SEALED
//   node seal-file.js open SEALED PLAIN
//
// The sealed file holds the agent's sealed box as raw bytes: a 12-byte
// nonce, the ciphertext and a 16-byte tag. Opening fails with the agent's
// error line ("authenticationFailure" for a wrong key or an altered file)
// and writes nothing.
'use strict';

const fs = require('fs');
const { AgentError, runAgent, stopAgentsOnExit } = require('./quorvel-agent');

const OPTIONS = { seal: '-protect', open: '-unprotect' };

async function transform(mode, source, destination) {
  const data = fs.readFileSync(source);
  const output = await runAgent([OPTIONS[mode]], data.toString('base64'));
  const result = Buffer.from(output.toString('ascii'), 'base64');
  fs.writeFileSync(destination, result);
  console.log(`${mode}: ${data.length} bytes from ${source} -> ${result.length} bytes in ${destination}`);
}

function main() {
  const [mode, source, destination] = process.argv.slice(2);
  if (process.argv.length !== 5 || !Object.hasOwn(OPTIONS, mode)) {
    console.error('usage: node seal-file.js seal|open SOURCE DESTINATION');
    process.exit(2);
  }
  stopAgentsOnExit();
  transform(mode, source, destination).then(
    () => process.exit(),
    (error) => {
      console.error(error instanceof AgentError ? error.message : `seal-file: ${error.message}`);
      process.exit(1);
    });
}

main();
