#!/usr/bin/env bash
# Makes a throwaway test CA and a server certificate for the test host, for
# the stand-in CI service only. Usage: make_certs.sh OUTDIR [HOST]
# Writes OUTDIR/ca.pem (the only root the test build of the tool trusts),
# OUTDIR/server.pem (server certificate followed by nothing else) and
# OUTDIR/server.key, and OUTDIR/ca-dir/ holding the CA under its hashed name
# (the form a certificate directory takes). Nothing here is secret: the keys live in the build tree.
set -euo pipefail
out=$1
host=${2:-ci.vask.test}
mkdir -p "$out"
work=$(mktemp -d "$out/.certs.XXXXXX")
trap 'rm -rf "$work"' EXIT

openssl ecparam -name prime256v1 -genkey -noout -out "$work/ca.key" 2>/dev/null
openssl req -x509 -new -key "$work/ca.key" -sha256 -days 3650 \
  -subj "/CN=vask ci test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out "$work/ca.pem" 2>/dev/null

openssl ecparam -name prime256v1 -genkey -noout -out "$work/server.key" 2>/dev/null
openssl req -new -key "$work/server.key" -subj "/CN=$host" -out "$work/server.csr" 2>/dev/null
cat > "$work/server.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=DNS:$host
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -sha256 -days 3650 -extfile "$work/server.ext" \
  -out "$work/server.pem" 2>/dev/null

rm -rf "$out/ca-dir"
mkdir -p "$out/ca-dir"
cp "$work/ca.pem" "$out/ca-dir/$(openssl x509 -hash -noout -in "$work/ca.pem").0"
mv "$work/server.key" "$out/server.key"
mv "$work/server.pem" "$out/server.pem"
mv "$work/ca.pem" "$out/ca.pem"
