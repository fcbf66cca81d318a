#!/usr/bin/python3
# Reads, through AT-SPI, the accessible descriptions of controls of one application, as a
# screen reader has them: waits until each named control's description holds its expected
# part, then prints one line "NAME<TAB>DESCRIPTION" per control. Exit 0 when every part was
# found, 1 when the time ran out (the last descriptions read are printed all the same), 2 when
# the application was never found.
#   read_accessible.py PID SECONDS NAME PART [NAME PART ...]
import sys
import time

import pyatspi

MAX_DEPTH = 12


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.clear_cache()
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is not None and application.get_process_id() == pid:
                return application
        except Exception:
            continue  # an application that went away meanwhile
    return None


def named_controls(root, names):
    found = {}
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        try:
            node.clear_cache()
            if node.name in names and node.name not in found:
                found[node.name] = node
            if depth < MAX_DEPTH:
                for index in range(node.childCount):
                    stack.append((node.getChildAtIndex(index), depth + 1))
        except Exception:
            continue
    return found


def main():
    pid, seconds = int(sys.argv[1]), float(sys.argv[2])
    wanted = dict(zip(sys.argv[3::2], sys.argv[4::2]))
    deadline = time.monotonic() + seconds
    application, read = None, {}
    while True:
        if application is None:
            application = find_application(pid)
        if application is not None:
            read = {}
            for name, control in named_controls(application, set(wanted)).items():
                try:
                    control.clear_cache()
                    read[name] = control.description or ""
                except Exception:
                    pass
            if all(part in read.get(name, "") for name, part in wanted.items()):
                break
        if time.monotonic() > deadline:
            break
        time.sleep(0.1)
    for name in wanted:
        print(name + "\t" + read.get(name, "(not found)").replace("\n", " "), flush=True)
    if application is None:
        return 2
    return 0 if all(part in read.get(name, "") for name, part in wanted.items()) else 1


if __name__ == "__main__":
    sys.exit(main())
