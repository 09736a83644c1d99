#!/usr/bin/env python3
"""Stand-in CI service for the end-to-end tests and the demonstration.

Python 3 standard library only.

    standin.py --scenario FILE --log FILE --cert server.pem --key server.key
               [--port N] [--lifetime SECONDS]

It listens on 127.0.0.1 (port 0 picks a free one) and prints the port and a
line feed on standard output once it accepts connections. It acts as an HTTP
proxy: the tool under test is pointed at it with HTTPS_PROXY. On CONNECT it
answers "200 Connection established" whatever the target, then terminates TLS
inside the tunnel with the given certificate (made for the test host
ci.vask.test by a throwaway test CA) and serves HTTP/1.1 with keep-alive from
the scenario. Plain (non-CONNECT) proxy requests are recorded and refused with
403. It ends on SIGTERM, after letting open connections finish (at most
DRAIN_LIMIT seconds) so that every event they saw is in the log, or by
itself after --lifetime seconds (default 600).

Scenario file (JSON)
--------------------
    {
      "routes": {
        "/user/settings/actions/runners/vask-ci/api/ci/status": [ANSWER, ...],
        "/user/settings/actions/runners/vask-ci/api/ci/logs?repo=o%2Fr&tail=10": [ANSWER]
      }
    }

A route key is a path; a key holding "?" matches that path with exactly that
raw query and is preferred over the bare path. Each route is a sequence of
answers consumed in order, one per request; the last one repeats. A request
that matches no route gets 404 with a JSON error body.

ANSWER members (all optional):
    "status"     status code, default 200
    "reason"     reason phrase, default the standard one
    "headers"    list of [name, value] pairs, sent in this order; a pair whose
                 value is null is sent as the bare name, a line of its own.
                 Unless one of them is Content-Length or Transfer-Encoding (or
                 "unframed" is set), the stand-in adds Content-Length (or
                 Transfer-Encoding: chunked, see "chunked").
    "interim"    list of interim heads sent before the answer's own head, each
                 {"status": 1xx, "headers": [[name, value], ...]}
    "raw_head"   text sent exactly as it stands (UTF-8) in place of every head
                 above, so nothing is added to it
    body, at most one of:
    "body"       text, sent as UTF-8
    "json"       any JSON value, sent as compact UTF-8 JSON
    "generated"  a size N: N bytes where byte i is i % 251
    "chunked"    true: send the body with chunked transfer coding
    "trailers"   with "chunked": [name, value] pairs sent after the last chunk
    "unframed"   true: neither Content-Length nor Transfer-Encoding; the body
                 ends where the connection does (closed after it)
    "gzip"       true: the body is sent gzip-compressed (the sizes above, and
                 "cut_after", count the compressed bytes); the head says so
                 only through "headers" or "raw_head"
    "chunk_size" size of the pieces written (and of the chunks), default 16384
    "delay"      seconds to wait before the response head
    "rate"       body bytes per second (sent in pieces ten times a second)
    "cut_after"  send only this many body bytes, then close the connection
                 (the head still announces the whole body)
    "close"      true: add "Connection: close" and close after this answer
    "hold"       seconds to keep the connection open and silent after the
                 bytes above (or until the client closes it); then it ends
    "drop"       true: when this answer ends the connection ("cut_after",
                 "unframed", "close"), drop it without TLS's close_notify
                 alert, as a crashed server or a cut line would. Otherwise
                 every connection the stand-in ends gets a proper TLS closure.
    "create_file" {"path": P, "text": T}: before the response head, create
                 the file P (which must not exist yet) holding T, as another
                 process racing the tool for its target would

Request log (JSON lines, one object per event, flushed as it happens)
---------------------------------------------------------------------
Every object has "connection" (number of the TCP connection to the proxy,
from 1, in order of acceptance) and "type":
    "connect"        the CONNECT: "request_line", "headers"
    "request"        a request inside the tunnel: "method", "target" (raw),
                     "path", "query" (raw text after "?", "" for a bare "?",
                     null when there is none), "version", "headers"
    "proxy_request"  a plain proxy request (refused): "request_line", "headers"
    "tls_error"      the TLS handshake in the tunnel failed: "error"
"headers" is the list of [name, value] pairs in the order received, names as
sent, values without surrounding blanks.
"""

import argparse
import gzip
import http
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time

MAX_HEAD = 65536
IDLE_TIMEOUT = 60
DRAIN_LIMIT = 3
PATTERN_PERIOD = 251
_PATTERN = bytes(i % PATTERN_PERIOD for i in range(PATTERN_PERIOD + 65536))


class Log:
    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")
        self._lock = threading.Lock()

    def write(self, record):
        line = json.dumps(record, ensure_ascii=False, separators=(",", ":"))
        with self._lock:
            self._file.write(line + "\n")
            self._file.flush()


class Scenario:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        self._routes = doc.get("routes", {})
        self._used = {}
        self._lock = threading.Lock()

    def answer_for(self, path, query):
        key = path if query is None else path + "?" + query
        if key not in self._routes:
            key = path
        if key not in self._routes:
            return None
        answers = self._routes[key]
        with self._lock:
            index = self._used.get(key, 0)
            self._used[key] = index + 1
        return answers[min(index, len(answers) - 1)]


class Body:
    """The bytes of an answer's body, produced piece by piece."""

    def __init__(self, answer):
        if "generated" in answer and answer.get("gzip"):
            size = int(answer["generated"])
            self._data = gzip.compress(bytes(i % PATTERN_PERIOD for i in range(size)), mtime=0)
            self.size = len(self._data)
        elif "generated" in answer:
            self.size = int(answer["generated"])
            self._data = None
        else:
            if "json" in answer:
                text = json.dumps(answer["json"], ensure_ascii=False, separators=(",", ":"))
            else:
                text = answer.get("body", "")
            self._data = text.encode("utf-8")
            if answer.get("gzip"):
                self._data = gzip.compress(self._data, mtime=0)
            self.size = len(self._data)

    def piece(self, offset, length):
        if self._data is not None:
            return self._data[offset:offset + length]
        length = min(length, self.size - offset, 65536)
        start = offset % PATTERN_PERIOD
        return _PATTERN[start:start + length]


def read_head(sock, buffered=b""):
    """Reads up to the blank line. Returns (head bytes, rest) or (None, rest) at end."""
    data = buffered
    while b"\r\n\r\n" not in data:
        if len(data) > MAX_HEAD:
            raise ValueError("request head too large")
        chunk = sock.recv(16384)
        if not chunk:
            return None, data
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    return head, rest


def parse_head(head):
    lines = head.decode("latin-1").split("\r\n")
    headers = []
    for line in lines[1:]:
        if line[:1] in (" ", "\t") and headers:
            headers[-1][1] += " " + line.strip(" \t")
            continue
        name, _, value = line.partition(":")
        headers.append([name, value.strip(" \t")])
    return lines[0], headers


def header_lines(headers):
    return ["%s\r\n" % n if v is None else "%s: %s\r\n" % (n, v) for n, v in headers]


def head_text(status, headers, reason=None):
    if reason is None:
        try:
            reason = http.HTTPStatus(status).phrase
        except ValueError:
            reason = ""
    return "HTTP/1.1 %d %s\r\n" % (status, reason) + "".join(header_lines(headers)) + "\r\n"


def header_value(headers, name):
    for n, v in headers:
        if n.lower() == name.lower():
            return v
    return None


class Connection:
    def __init__(self, server, sock, number):
        self.server = server
        self.sock = sock
        self.number = number
        self.drop = False

    def log(self, record):
        record = {"connection": self.number, **record}
        self.server.log.write(record)

    def run(self):
        try:
            self.sock.settimeout(IDLE_TIMEOUT)
            head, rest = read_head(self.sock)
            if head is None:
                return
            request_line, headers = parse_head(head)
            if not request_line.startswith("CONNECT "):
                self.log({"type": "proxy_request", "request_line": request_line, "headers": headers})
                self.sock.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                return
            self.log({"type": "connect", "request_line": request_line, "headers": headers})
            if rest:
                return  # a client must wait for the tunnel before speaking TLS
            self.sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            try:
                tls = self.server.tls.wrap_socket(self.sock, server_side=True)
            except (ssl.SSLError, OSError) as e:
                self.log({"type": "tls_error", "error": str(e)})
                return
            self.sock = tls
            self.serve_tunnel(tls)
        except (OSError, ValueError):
            pass
        finally:
            self.end()
            self.server.closed()

    def end(self):
        """Closes the connection; inside a tunnel with TLS's close_notify
        first, unless the last answer asked to drop it. SSLSocket.close()
        alone sends no alert, so unwrap() does the TLS closure."""
        if isinstance(self.sock, ssl.SSLSocket) and not self.drop:
            try:
                self.sock.settimeout(1)
                self.sock.unwrap()
            except (OSError, ValueError):
                pass
        try:
            self.sock.close()
        except OSError:
            pass

    def serve_tunnel(self, tls):
        rest = b""
        while True:
            head, rest = read_head(tls, rest)
            if head is None:
                return
            request_line, headers = parse_head(head)
            parts = request_line.split(" ")
            method, target, version = (parts + ["", "", ""])[:3]
            path, mark, query = target.partition("?")
            self.log({
                "type": "request", "method": method, "target": target, "path": path,
                "query": query if mark else None, "version": version, "headers": headers,
            })
            length = int(header_value(headers, "Content-Length") or 0)
            while len(rest) < length:
                chunk = tls.recv(65536)
                if not chunk:
                    return
                rest += chunk
            rest = rest[length:]
            if method != "GET":
                self.send_simple(tls, 405, {"error": {"code": "method_not_allowed", "message": "GET only"}})
                continue
            answer = self.server.scenario.answer_for(path, query if mark else None)
            if answer is None:
                self.send_simple(tls, 404, {"error": {"code": "not_found", "message": "no scenario route for " + target}})
                continue
            if not self.send_answer(tls, answer):
                return
            if (header_value(headers, "Connection") or "").lower() == "close":
                return

    def hold(self, tls, seconds):
        """Keeps the connection open and silent for `seconds`, or until the
        client closes it; whatever the client sends meanwhile is dropped."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            tls.settimeout(left)
            try:
                if not tls.recv(65536):
                    return
            except socket.timeout:
                return
            except (OSError, ValueError):
                return

    def send_simple(self, tls, status, doc):
        self.send_answer(tls, {"status": status, "json": doc,
                               "headers": [["Content-Type", "application/json"]]})

    def send_answer(self, tls, answer):
        """Sends one answer. Returns False when the connection must end."""
        status = int(answer.get("status", 200))
        body = Body(answer)
        headers = [list(h) for h in answer.get("headers", [])]
        chunked = bool(answer.get("chunked"))
        unframed = bool(answer.get("unframed"))
        framed = unframed or any(n.lower() in ("content-length", "transfer-encoding") for n, _ in headers)
        if not framed:
            headers.append(["Transfer-Encoding", "chunked"] if chunked else ["Content-Length", str(body.size)])
        close = bool(answer.get("close"))
        if close:
            headers.append(["Connection", "close"])
        race = answer.get("create_file")
        if race:
            with open(race["path"], "x", encoding="utf-8") as f:
                f.write(race.get("text", ""))
        if answer.get("delay"):
            time.sleep(float(answer["delay"]))
        self.drop = bool(answer.get("drop"))
        head = "".join(head_text(int(h["status"]), h.get("headers", [])) for h in answer.get("interim", []))
        head += head_text(status, headers, answer.get("reason"))
        tls.sendall(answer.get("raw_head", head).encode("utf-8"))

        cut = answer.get("cut_after")
        end = body.size if cut is None else min(int(cut), body.size)
        piece_size = int(answer.get("chunk_size", 16384))
        rate = answer.get("rate")
        if rate:
            piece_size = min(piece_size, max(1, int(float(rate) / 10)))
        offset = 0
        while offset < end:
            data = body.piece(offset, min(piece_size, end - offset))
            tls.sendall(b"%x\r\n%s\r\n" % (len(data), data) if chunked else data)
            offset += len(data)
            if rate:
                time.sleep(len(data) / float(rate))
        if answer.get("hold"):
            self.hold(tls, float(answer["hold"]))
            return False
        if cut is not None or unframed:
            return False
        if chunked:
            trailers = "".join(header_lines(answer.get("trailers", [])))
            tls.sendall(b"0\r\n" + trailers.encode("utf-8") + b"\r\n")
        return not close


class Server:
    def __init__(self, args):
        self.log = Log(args.log)
        self.scenario = Scenario(args.scenario)
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(args.cert, args.key)
        self.tls.set_alpn_protocols(["http/1.1"])
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", args.port))
        self.listener.listen(64)
        self.connections = 0
        self._open = 0
        self._open_lock = threading.Condition()

    def opened(self):
        with self._open_lock:
            self._open += 1

    def closed(self):
        with self._open_lock:
            self._open -= 1
            self._open_lock.notify_all()

    def drain_and_exit(self, *_):
        """Waits for the connections in progress (a handshake being refused,
        a client hanging up) to log what they saw, then ends the process."""
        self.listener.close()
        deadline = time.monotonic() + DRAIN_LIMIT
        with self._open_lock:
            while self._open > 0 and time.monotonic() < deadline:
                self._open_lock.wait(0.05)
        os._exit(0)

    def serve(self):
        while True:
            sock, _ = self.listener.accept()
            self.connections += 1
            conn = Connection(self, sock, self.connections)
            self.opened()
            threading.Thread(target=conn.run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description="Stand-in CI service (HTTPS behind a proxy).")
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()

    server = Server(args)
    signal.signal(signal.SIGTERM, server.drain_and_exit)
    # A stand-in left behind by a crashed test never outlives its lifetime.
    timer = threading.Timer(args.lifetime, lambda: os._exit(3))
    timer.daemon = True
    timer.start()
    sys.stdout.write("%d\n" % server.listener.getsockname()[1])
    sys.stdout.flush()
    server.serve()


if __name__ == "__main__":
    main()
