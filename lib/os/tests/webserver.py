# A small web server for the web tests, on loopback:
#   webserver.py PORTFILE [CERT KEY]
# writes the port it listens on to PORTFILE (HTTPS with CERT and KEY) and
# serves until it is killed.
#   /ok        200 with a small JSON body
#   /404       404 "Not Found"
#   /loop      a redirect to itself, for ever
#   /hang      accepts the request and never answers
#   /huge      an endless body
#   /size/N    200 with N bytes
#   /v1/cnpj/X the registry's example answer for X (LF line ends)
#   /bad       malformed JSON
#   /via       the request's Via header ("none" without one): a proxy's mark
# webserver.py --free-port FILE writes a free loopback port to FILE.
import http.server
import os
import socketserver
import ssl
import sys
import time

CNPJ = (b'{\n  "status": "OK",\n  "cnpj": "%s",\n  "nome": "EMPRESA EXEMPLO LTDA",\n'
        b'  "atividade_principal": [{"code": "62.01-5-01", "text": "Desenvolvimento de programas"}],\n'
        b'  "capital_social": "1000.00",\n  "qsa": []\n}\n')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, reason=None):
        self.send_response(code, reason)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        p = self.path.split("?")[0]
        if p == "/ok":
            self.send_body(200, b'{"a":1,"b":"x"}')
        elif p == "/404":
            self.send_body(404, b"no", "Not Found")
        elif p == "/loop":
            self.send_response(302)
            self.send_header("Location", "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif p == "/hang":
            time.sleep(3600)
        elif p == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            chunk = b"x" * 65536
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                pass
        elif p.startswith("/size/"):
            self.send_body(200, b"y" * int(p[6:]))
        elif p.startswith("/v1/cnpj/"):
            self.send_body(200, CNPJ % p[9:].encode())
        elif p == "/via":
            self.send_body(200, (self.headers.get("Via") or "none").encode())
        elif p == "/bad":
            self.send_body(200, b'{"a":[1,2}')
        else:
            self.send_body(404, b"", "Not Found")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    if sys.argv[1] == "--free-port":
        import socket
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        with open(sys.argv[2], "w") as f:
            f.write(str(s.getsockname()[1]))
        return
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 3:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = sys.argv[1] + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, sys.argv[1])
    server.serve_forever()


main()
