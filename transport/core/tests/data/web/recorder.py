# The access point behind nginx in the web tests: records every request
# (method, path, headers, body) and answers with the file of its query,
# "<answers>/<query with = and & as _>.xml", or 404 when there is none.
import http.server
import os
import sys
import urllib.parse

port, answers, log = int(sys.argv[1]), sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, body):
        query = urllib.parse.urlsplit(self.path).query
        with open(log, "ab") as f:
            f.write(b"REQUEST " + self.command.encode() + b" " + self.path.encode() + b"\n")
            for k, v in self.headers.items():
                f.write(b"HEADER " + k.encode() + b": " + v.encode("latin-1") + b"\n")
            f.write(b"BODY " + body + b"\n")
        name = os.path.join(answers, query.replace("=", "_").replace("&", "_") + ".xml")
        if not os.path.exists(name):
            self.send_response(404)
            self.end_headers()
            return
        with open(name, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.answer(b"")

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        self.answer(self.rfile.read(n))

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
