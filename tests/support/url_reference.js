// Reference side of the URL parser tests: reads a JSON array of
// [input, base-or-null] pairs on standard input and writes, for each, the
// components Node's URL class gives, or {"failure": true} when it refuses.
'use strict';

const chunks = [];
process.stdin.on('data', (chunk) => chunks.push(chunk));
process.stdin.on('end', () => {
  const cases = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  const results = cases.map(([input, base]) => {
    let url;
    try {
      url = base === null ? new URL(input) : new URL(input, base);
    } catch (e) {
      return { failure: true };
    }
    return {
      href: url.href,
      protocol: url.protocol,
      username: url.username,
      password: url.password,
      hostname: url.hostname,
      port: url.port,
      pathname: url.pathname,
      search: url.search,
      hash: url.hash,
    };
  });
  process.stdout.write(JSON.stringify(results));
});
