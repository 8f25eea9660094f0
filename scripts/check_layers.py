#!/usr/bin/env python3
"""The floors of src/: each folder includes only itself and the folders of
its row below; GTK, WebKit and GLib only in the shell's *_gtk files; libcurl
only in the site's HTTP file. Prints every include that breaks a rule and
fails, or prints nothing and succeeds.

    scripts/check_layers.py [SOURCE_DIR]     (default: the repository's root)
"""
import pathlib
import re
import sys

# floor: the floors below it that it may include (itself always). A new
# folder of src/ gets its row here, at its place in the order.
MAY_INCLUDE = {
    "store": [],
    "ledger": ["store"],
    "statements": ["ledger", "store"],
    "calendar": ["ledger", "store"],
    "analytics": ["calendar", "ledger", "store"],
    "matching": ["analytics", "calendar", "statements", "ledger", "store"],
    "commands": ["matching", "analytics", "calendar", "statements", "ledger", "store"],
    "documents": ["commands", "matching", "analytics", "calendar", "statements", "ledger", "store"],
    "site": ["commands", "matching", "analytics", "calendar", "statements", "ledger", "store"],
    "assistant": ["answerer", "commands", "matching", "analytics", "calendar", "statements",
                  "ledger", "store"],
    "answerer": ["analytics", "calendar", "ledger", "store"],
    "bridge": ["documents", "site", "assistant", "answerer", "commands", "matching",
               "analytics", "calendar", "statements", "ledger", "store"],
    "shell": ["bridge", "documents", "site", "assistant", "answerer", "commands", "matching",
              "analytics", "calendar", "statements", "ledger", "store"],
}

# System headers a file may include only when its path matches.
CONFINED = [
    (re.compile(r"<(gtk|gdk|webkit2)[/.]"),
     re.compile(r"^shell/[a-z0-9_]+_gtk\.(cc|h)$"),
     "GTK and WebKit only in src/shell/*_gtk.cc and *_gtk.h"),
    # GLib (charset conversion, spawning a program) stays in the few files
    # that hand work to it, never in a header.
    (re.compile(r"<(gio|glib|glib-unix)[/.]"),
     re.compile(r"^(shell/[a-z0-9_]+_gtk\.(cc|h)|statements/[a-z_]+\.cc|documents/email_document\.cc)$"),
     "GLib only in the shell's *_gtk files, the statement readers' .cc files and documents/email_document.cc"),
    (re.compile(r"<curl/"), re.compile(r"^site/http_json\.cc$"),
     "libcurl only in src/site/http_json.cc"),
]

PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+(<[^>]*>)")


def check(src: pathlib.Path) -> list[str]:
    faults = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in MAY_INCLUDE:
            faults.append(f"src/{folder.name}/: a folder without its row in scripts/check_layers.py")
            continue
        allowed = set(MAY_INCLUDE[folder.name]) | {folder.name}
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".cc", ".h"):
                continue
            relative = path.relative_to(src).as_posix()
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                project = PROJECT_INCLUDE.match(line)
                if project and project.group(1) not in allowed:
                    faults.append(f"src/{relative}:{number}: {folder.name} includes "
                                  f"{project.group(1)}, not among {sorted(allowed)}")
                system = SYSTEM_INCLUDE.match(line)
                if system:
                    for header, where, rule in CONFINED:
                        if header.search(system.group(1)) and not where.match(relative):
                            faults.append(f"src/{relative}:{number}: {system.group(1)}: {rule}")
    return faults


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent
    faults = check(root / "src")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
