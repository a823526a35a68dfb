"""An RFC 3161 time-stamp server for the signing tests: listens on 127.0.0.1 at a free port, writes
the port to a file once it listens, and answers each POSTed request with `openssl ts -reply`
under the given configuration (its [tsa] section names the key and certificate). Runs until
killed; each request is logged on standard error.

    timestamp_server.py <openssl ts configuration> <port file>
"""
import http.server
import pathlib
import subprocess
import sys
import tempfile


class TimeStampHandler(http.server.BaseHTTPRequestHandler):
    config = ""

    def do_POST(self) -> None:
        query = self.rfile.read(int(self.headers["Content-Length"]))
        with tempfile.TemporaryDirectory() as folder:
            query_file = pathlib.Path(folder, "query.tsq")
            reply_file = pathlib.Path(folder, "reply.tsr")
            query_file.write_bytes(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", self.config,
                                   "-queryfile", query_file, "-out", reply_file],
                                  capture_output=True, text=True)
            if made.returncode != 0:
                self.log_message("openssl ts -reply failed: %s", made.stderr.strip())
                self.send_error(500)
                return
            reply = reply_file.read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


def main() -> None:
    config, port_file = sys.argv[1:]
    TimeStampHandler.config = config
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStampHandler)
    # Written whole under another name, then renamed: the test never reads half a number.
    partial = pathlib.Path(port_file + ".partial")
    partial.write_text(str(server.server_address[1]))
    partial.rename(port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
