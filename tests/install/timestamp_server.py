"""An RFC 3161 time-stamp server on this machine, for the signing test: it answers each request
with `openssl ts -reply` and a throwaway time-stamping certificate, so that signing with a time
stamp is tested without the network. Any path but /broken answers; /broken fails with 500, as
a server that is down does.

    timestamp_server.py --config ts.cnf --port-file FILE --log FILE

It listens on a free port of 127.0.0.1, which it writes into the port file once it listens, and
appends one line per time stamp given to the log.
"""

import argparse
import http.server
import os
import subprocess
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if self.path == "/broken":
                self.send_error(500, "this time-stamp server is down")
                return
            with tempfile.TemporaryDirectory() as work:
                query_file = os.path.join(work, "query.tsq")
                reply_file = os.path.join(work, "reply.tsr")
                with open(query_file, "wb") as out:
                    out.write(query)
                made = subprocess.run(
                    ["openssl", "ts", "-reply", "-config", args.config, "-queryfile", query_file,
                     "-out", reply_file],
                    capture_output=True, text=True)
                if made.returncode != 0:
                    print(made.stderr, flush=True)
                    self.send_error(400, "openssl ts could not answer the request")
                    return
                with open(reply_file, "rb") as reply_in:
                    reply = reply_in.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)
            with open(args.log, "a") as log:
                log.write(f"time stamp for a request of {len(query)} bytes\n")

        def log_message(self, *_):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    # Written whole, then renamed: a reader never sees half a number.
    with open(args.port_file + ".tmp", "w") as port:
        port.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
