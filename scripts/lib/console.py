#!/usr/bin/env python3
"""A console for a program that takes commands line by line: what the user types goes to the
program's standard input; the program's output and the lines appended to followed files are
printed above the prompt, which is drawn again below them with what the user had typed so far.

    console.py [--prompt TEXT] [--follow FILE PREFIX [--shown FILE]] -- PROGRAM [ARGS...]

Ctrl+D or Ctrl+C sends the program "quit"; the console ends when the program ends. It then
shows what the followed file still holds and writes into the --shown file how many of its
lines it showed, so that whoever follows it on can start at the next one."""
import argparse
import os
import subprocess
import sys
import threading
import time

try:
    import readline  # line editing and history where the terminal has them
except ImportError:  # pragma: no cover
    readline = None


class Screen:
    """Writes whole lines above the prompt; only one thread writes at a time."""

    def __init__(self, prompt):
        self.prompt = prompt
        self.interactive = sys.stdin.isatty() and sys.stdout.isatty()
        self.lock = threading.Lock()

    def line(self, text):
        with self.lock:
            if self.interactive:
                typed = readline.get_line_buffer() if readline else ""
                sys.stdout.write("\r\x1b[K" + text + "\n" + self.prompt + typed)
            else:
                sys.stdout.write(text + "\n")
            sys.stdout.flush()


def pump(stream, screen):
    for raw in stream:
        screen.line(raw.decode("utf-8", "replace").rstrip("\r\n"))


class Follower:
    """Shows each whole line appended to a file, with a prefix."""

    def __init__(self, path, prefix, screen):
        self.source = open(path, "rb")
        self.prefix = prefix
        self.screen = screen
        self.pending = b""
        self.shown = 0

    def show_new_lines(self):
        """Shows the whole lines that came since the last call; False when none came."""
        came = False
        while True:
            chunk = self.source.readline()
            if not chunk:
                return came
            self.pending += chunk
            if self.pending.endswith(b"\n"):
                self.screen.line(self.prefix + self.pending.decode("utf-8", "replace").rstrip("\r\n"))
                self.pending = b""
                self.shown += 1
                came = True

    def run(self, stop):
        while not stop.is_set():
            if not self.show_new_lines():
                time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--prompt", default="> ")
    parser.add_argument("--follow", nargs=2, metavar=("FILE", "PREFIX"))
    parser.add_argument("--shown", metavar="FILE")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    program = options.program[1:] if options.program[:1] == ["--"] else options.program
    if not program:
        parser.error("no program given")

    screen = Screen(options.prompt)
    # A session of its own: Ctrl+C reaches the console, which ends the program in order.
    child = subprocess.Popen(program, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, start_new_session=True)
    stop = threading.Event()
    threading.Thread(target=pump, args=(child.stdout, screen), daemon=True).start()
    follower = Follower(*options.follow, screen) if options.follow else None
    following = threading.Thread(target=follower.run, args=(stop,)) if follower else None
    if following:
        following.start()

    def send(command):
        try:
            child.stdin.write(command.encode("utf-8") + b"\n")
            child.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    prompt = options.prompt if screen.interactive else ""
    try:
        while child.poll() is None:
            try:
                command = input(prompt)
            except EOFError:
                if screen.interactive:
                    print()
                send("quit")
                break
            send(command)
            if command.strip() == "quit":
                break
    except KeyboardInterrupt:
        print()
        send("quit")
    try:
        child.wait(timeout=10)
    except subprocess.TimeoutExpired:
        child.kill()
    stop.set()
    if following:
        following.join()
        follower.show_new_lines()
        if options.shown:
            with open(options.shown, "w") as shown:
                shown.write("%d\n" % follower.shown)
    return 0


if __name__ == "__main__":
    sys.exit(main())
