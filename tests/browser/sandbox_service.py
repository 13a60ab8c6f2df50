"""The signing service for a browser test: quillbrook-sandbox over HTTPS on a free loopback
port, with a certificate from a CA made for the run. The client's profile reaches it through its
own platform settings (the CA and connect-to), the browser through its host rules and the
certificate's key: nothing outside the run's folder is changed."""

import base64
import hashlib
import json
import os
import subprocess

SERVICE_HOST = "sandbox.quillbrook.test"


def _openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


class Sandbox:
    """A running sandbox: start() it, stop() it; its documents are under storage."""

    def __init__(self, program, data, folder, host=SERVICE_HOST):
        self.program = program
        self.data = data
        self.folder = folder
        self.host = host
        self.storage = os.path.join(folder, "storage")
        self.tls = os.path.join(folder, "tls")
        self.process = None
        self.port = None

    def start(self):
        self._make_certificate()
        self.log = open(os.path.join(self.folder, "sandbox.log"), "w")
        self.process = subprocess.Popen(
            [self.program, "--data", self.data, "--storage", self.storage, "--port", "0",
             "--tls-cert", os.path.join(self.tls, "server.pem"), "--tls-key", os.path.join(self.tls, "server.key")],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        first = self.process.stdout.readline().strip()
        if not first.isdigit():
            self.stop()
            raise AssertionError("the sandbox did not start: see %s" % os.path.join(self.folder, "sandbox.log"))
        self.port = int(first)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process:
            self.process.stdout.close()
            self.log.close()

    def platform_settings(self):
        """The lines of a profile's platform.conf that reach and trust this sandbox."""
        return "ca_file = %s\nconnect_to = %s:443:127.0.0.1:%d\n" % (
            os.path.join(self.tls, "ca.pem"), self.host, self.port)

    def browser_flags(self):
        """Chromium's flags for reaching the sandbox by its name and trusting its certificate
        (this run's key only)."""
        return ["--host-resolver-rules=MAP %s 127.0.0.1:%d" % (self.host, self.port),
                "--ignore-certificate-errors-spki-list=" + self._key_pin()]

    # what the peer received
    def documents(self):
        """The records of the documents the sandbox accepted, by id."""
        folder = os.path.join(self.storage, "documents")
        records = {}
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name, "record.json")) as record:
                records[name] = json.load(record)
        return records

    def document_bytes(self, document_id):
        with open(os.path.join(self.storage, "documents", document_id, "document"), "rb") as document:
            return document.read()

    def _make_certificate(self):
        os.makedirs(self.tls, exist_ok=True)
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Browser test CA",
                 "-keyout", "ca.key", "-out", "ca.pem", cwd=self.tls)
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + self.host,
                 "-keyout", "server.key", "-out", "server.csr", cwd=self.tls)
        with open(os.path.join(self.tls, "server.ext"), "w") as ext:
            ext.write("subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" % self.host)
        _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                 "-days", "2", "-extfile", "server.ext", "-out", "server.pem", cwd=self.tls)

    def _key_pin(self):
        # base64 of the SHA-256 of the certificate's public key (DER), as Chromium pins keys
        key = subprocess.run(["openssl", "x509", "-in", os.path.join(self.tls, "server.pem"), "-pubkey", "-noout"],
                             check=True, capture_output=True).stdout
        der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key, check=True,
                             capture_output=True).stdout
        return base64.b64encode(hashlib.sha256(der).digest()).decode()
