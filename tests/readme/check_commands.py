#!/usr/bin/env python3
"""Checks every command of the README's sh blocks, each within a short time budget.

  check_commands.py SOURCE_DIR BUILD_DIR

- The game's executable and the benchmark programs (build/PRESET/...) run from this build: the
  game's verbs as written (a window offscreen, closed after a few frames), the benchmarks with
  --benchmark_list_tests, which still parses every flag given. They must exit 0.
- scripts/NAME: the script exists, is executable and parses (bash -n); scripts/fuzz takes only
  harness names it knows.
- cmake/ctest presets must exist; a plain configure runs into a scratch folder, and a build of
  it is asked for its list of targets; `cmake --install` and `cpack` must name a build folder a
  preset makes; the package file `apt install` names must be the one CPack makes.
- python3 tools/X.py runs with --help (or as written with --check or --help).
- Anything else: its program must exist (on the PATH or in the repository).
The player's part (before the second top-level title) must fit one screen, 40 lines.
Each failure prints the command and why; the exit status is the number of failures (capped).
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

BUDGET = 60  # seconds for one command


def readme_commands(path):
    """(line number, command) of every line of the sh blocks, continuations joined."""
    out, in_sh, pending, start = [], False, "", 0
    with open(path) as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("```"):
                in_sh = not in_sh and line.strip("`").strip() in ("sh", "bash", "shell")
                continue
            if not in_sh:
                continue
            if not pending:
                start = n
            pending += line
            if pending.endswith("\\"):
                pending = pending[:-1] + " "
                continue
            words = [w.replace("$(nproc)", str(os.cpu_count() or 1))
                     for w in shlex.split(pending, comments=True)]
            if words:
                out.append((start, pending, words))
            pending = ""
    return out


def split_chain(words):
    """A && B && C -> [[A...], [B...], [C...]]; a (subshell) is taken as its contents."""
    if words and words[0].startswith("("):
        words = [words[0][1:]] + words[1:]
        if words[-1].endswith(")"):
            words[-1] = words[-1][:-1]
        words = [w for w in words if w]
    parts, cur = [], []
    for w in words:
        if w == "&&":
            parts.append(cur)
            cur = []
        else:
            cur.append(w)
    parts.append(cur)
    return [p for p in parts if p]


class Checker:
    def __init__(self, source, build):
        self.source, self.build = source, build
        self.scratch = tempfile.mkdtemp(prefix="patrol-readme-")
        with open(os.path.join(source, "CMakePresets.json")) as f:
            presets = json.load(f)
        self.presets = {kind: {p["name"]: p for p in presets.get(kind + "Presets", [])}
                        for kind in ("configure", "build", "test")}
        self.preset_dirs = {p["binaryDir"].replace("${sourceDir}/", "")
                            for p in self.presets["configure"].values()}
        self.configured = {}  # build folder named in the README -> scratch folder
        self.env = dict(os.environ, HOME=self.scratch, SDL_VIDEODRIVER="offscreen",
                        LIBGL_ALWAYS_SOFTWARE="1", LP_NUM_THREADS="2", SDL_AUDIODRIVER="dummy",
                        LSAN_OPTIONS="detect_leaks=0")
        self.env.pop("XDG_DATA_HOME", None)

    def run(self, argv, cwd, env=None):
        try:
            p = subprocess.run(argv, cwd=cwd, env=env or self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=BUDGET, text=True)
        except subprocess.TimeoutExpired:
            return "still running after %d s" % BUDGET
        except OSError as e:
            return str(e)
        if p.returncode != 0:
            return "exit status %d:\n%s" % (p.returncode, p.stdout[-3000:])
        return None

    def check(self, words, cwd):
        """None when the command is good, else why not. `cwd` is relative to the source."""
        env = {}
        while words and re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
            k, v = words[0].split("=", 1)
            env[k] = v
            words = words[1:]
        if not words:
            return None
        prog, args = words[0], words[1:]
        if prog == "sudo":
            return self.check(args, cwd)
        if prog == "cd":
            return None  # handled by the chain
        rel = os.path.normpath(os.path.join(cwd, prog)) if "/" in prog else prog
        m = re.match(r"^build/([^/]+)/(.*)$", rel)
        if m and m.group(1) != "fuzz":
            return self.program(m.group(2), args, env)
        if m:  # the fuzzers build with clang only, in their own folder: their source must exist
            name = os.path.basename(m.group(2)).replace("fuzz_", "")
            if not os.path.exists(os.path.join(self.source, "fuzz", name + ".cpp")):
                return "no fuzz/%s.cpp for %s" % (name, prog)
            return None
        if rel.startswith("scripts/"):
            return self.script(rel, args)
        if prog in ("cmake", "ctest", "cpack"):
            return self.cmake(prog, args, cwd)
        if prog == "apt" or prog == "apt-get":
            debs = [a for a in args if a.endswith(".deb")]
            want = self.package_name()
            for d in debs:
                if os.path.basename(d) != want:
                    return "CPack makes %s, not %s" % (want, os.path.basename(d))
            return None
        if prog in ("python3", "python") and args and args[0].endswith(".py"):
            script = os.path.join(self.source, cwd, args[0])
            if not os.path.exists(script):
                return "no " + args[0]
            rest = args[1:] if ("--check" in args or "--help" in args) else ["--help"]
            return self.run([sys.executable, script] + rest, os.path.join(self.source, cwd))
        if shutil.which(prog) or os.path.exists(os.path.join(self.source, cwd, prog)):
            return None
        return "no program " + prog

    def program(self, path, args, env):
        exe = os.path.join(self.build, path)
        if not os.path.exists(exe):
            return "not built: " + exe
        if os.path.basename(path).startswith("bench_"):
            args = args + ["--benchmark_list_tests=true"]
        elif os.path.basename(path) == "patrol" and args and args[0] == "window":
            if "--quit-after-frames" not in args:
                args = args + ["--quit-after-frames", "3"]
        return self.run([exe] + args, self.source, dict(self.env, **env))

    def script(self, rel, args):
        path = os.path.join(self.source, rel)
        if not os.access(path, os.X_OK):
            return "not an executable script: " + rel
        err = self.run(["bash", "-n", path], self.source)
        if err:
            return err
        if rel == "scripts/fuzz":
            with open(path) as f:
                m = re.search(r"harnesses=\(([^)]*)\)", f.read().split("[ ${#harnesses[@]} -eq 0 ]")[1])
            known = m.group(1).split() if m else []
            bad = [a for a in args if a not in known]
            if bad:
                return "scripts/fuzz has no harness %s (it knows %s)" % (bad, known)
        return None

    def cmake(self, prog, args, cwd):
        def option(name):
            return args[args.index(name) + 1] if name in args[:-1] else None

        preset = option("--preset")
        if preset:
            kind = {"cmake": "build" if "--build" in args else "configure", "ctest": "test"}[prog]
            if preset not in self.presets[kind]:
                return "no %s preset %s" % (kind, preset)
            return None
        if prog == "cpack":
            if option("-G") not in (None, "DEB"):
                return "the project packages DEB only"
            return None if os.path.normpath(cwd) in self.preset_dirs else \
                "cpack outside a preset's build folder (%s)" % cwd
        if "-S" in args and "-B" in args:
            folder = option("-B")
            scratch = os.path.join(self.scratch, "configure-%d" % len(self.configured))
            argv = [prog] + [a if a != folder else scratch for a in args]
            argv = [a if a != "." else self.source for a in argv]
            self.configured[folder] = scratch
            return self.run(argv, os.path.join(self.source, cwd))
        if "--install" in args:
            folder = option("--install")
            return None if folder in self.preset_dirs else "no preset builds in " + folder
        if "--build" in args:
            folder = option("--build")
            if folder in self.preset_dirs:
                target = option("--target")
                return None if target in (None, "uninstall", "package", "patrol") else \
                    "unknown target " + target
            if folder not in self.configured:
                return "%s is configured by no command before it" % folder
            argv = [prog] + [a if a != folder else self.configured[folder] for a in args]
            return self.run(argv + ["--target", "help"], self.source)
        return "a %s command this check does not know: %s" % (prog, " ".join(args))

    def package_name(self):
        config = os.path.join(self.build, "CPackConfig.cmake")
        with open(config) as f:
            text = f.read()

        def var(name):
            m = re.search(r'set\(%s "([^"]*)"\)' % name, text)
            return m.group(1) if m else "?"
        return "%s_%s_amd64.deb" % (var("CPACK_PACKAGE_NAME"), var("CPACK_PACKAGE_VERSION"))


def main():
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    checker = Checker(source, build)
    failures = 0
    commands = readme_commands(os.path.join(source, "README.md"))
    for line, text, words in commands:
        cwd = "."
        for part in split_chain(words):
            if part[0] == "cd" and len(part) > 1:
                cwd = os.path.normpath(os.path.join(cwd, part[1]))
                continue
            why = checker.check(part, cwd)
            if why:
                failures += 1
                print("README.md:%d: %s\n  %s" % (line, text.strip(), why))
    shutil.rmtree(checker.scratch, ignore_errors=True)
    # The player's part comes first and fits one screen: 40 lines before the developers' part.
    with open(os.path.join(source, "README.md")) as f:
        lines = f.read().split("\n")
    part = next((i for i, l in enumerate(lines) if l.startswith("# ") and i > 0), len(lines))
    if part > 40:
        failures += 1
        print("README.md: the player's part is %d lines (at most 40 before the next '# ' title)" % part)
    print("%d README commands checked, %d failed" % (len(commands), failures))
    return min(failures, 100)


if __name__ == "__main__":
    sys.exit(main())
