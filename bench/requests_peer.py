#!/usr/bin/env python3
"""The peer a user would script: posts the same body COUNT times to URL over one
requests.Session (kept-alive connection) and prints, one per line, the time each
post started, in nanoseconds of the monotonic clock.

Usage: requests_peer.py URL BODY_FILE COUNT
"""
import sys
import time

import requests


def main():
    url, body_path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])

    with open(body_path, "rb") as f:
        body = f.read()

    headers = {"Content-Type": "multipart/form-data; boundary=----WebKitFormBoundary"}
    starts = []

    with requests.Session() as session:
        for _ in range(count):
            starts.append(time.monotonic_ns())
            session.post(url, data=body, headers=headers).raise_for_status()

    print("\n".join(str(t) for t in starts))


if __name__ == "__main__":
    main()
