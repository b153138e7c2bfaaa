#!/usr/bin/env python3
"""The Windows package as a host developer ships it.

Installs this Windows build into a fresh prefix, builds the README's host against that package with
the project's mingw-w64 toolchain file, deploys it with opengl_switcher_deploy, and then, for each
case, copies the deployed folder to a fresh one and runs the host there under Wine in a fresh
prefix. Every executable and DLL of the folder must find its imports in the folder or in Windows
itself, and Wine's loader must report no failed load. The download server is Debian's nginx on
127.0.0.1 in the documented configuration (scripts/https-servers), with a CA made for the run.

Usage: windows-consumer.py KEY=VALUE... (see the registration in tests/package/CMakeLists.txt).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

settings = dict(argument.split("=", 1) for argument in sys.argv[1:])
SOURCE = settings["source"]
BUILD = settings["build"]
KIT = settings["kit"]
MODULE = settings["module"]
WINE = settings["wine"]
OBJDUMP = settings["objdump"]
SIGNING_KEYS = settings["signing_keys"]
QT_MAJOR = settings["qt_major"]
WINESERVER = shutil.which("wineserver") or os.path.join(os.path.dirname(WINE), "wineserver")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message, flush=True)
    return condition


def run(command, log=None, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace", **kwargs)
    if log:
        with open(log, "w") as out:
            out.write(result.stdout)
    if result.returncode != 0:
        sys.exit("%s failed (%d):\n%s" % (" ".join(command), result.returncode, result.stdout[-6000:]))
    return result.stdout


def readme_block(marker):
    text = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
    match = re.search(r"<!-- %s -->\n```[a-z]*\n(.*?)```\n" % re.escape(marker), text, re.S)
    if not match:
        sys.exit("README.md has no block after <!-- %s -->" % marker)
    return match.group(1)


def windows_path(path, env):
    # Only standard output: Wine says things of its own on standard error.
    return subprocess.run(["winepath", "-w", path], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, check=True).stdout.strip()


def imports(path):
    dump = subprocess.run([OBJDUMP, "-p", path], stdout=subprocess.PIPE, text=True, errors="replace").stdout
    return re.findall(r"DLL Name: (\S+)", dump)


def start_xvfb(extra):
    read, write = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"]
                               + extra, pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as displays:
        number = displays.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return process, ":" + number


def harness_runs(log, count, limit_s=150):
    """The harness's lines of each run in the order they began, once count runs have ended."""
    deadline = time.monotonic() + limit_s
    while True:
        runs = {}
        if os.path.exists(log):
            for line in open(log, encoding="utf-8", errors="replace"):
                match = re.match(r"\[harness (\d+)\] (.*)$", line.rstrip("\n"))
                if match:
                    runs.setdefault(match.group(1), []).append(match.group(2))
        if sum("ended" in lines for lines in runs.values()) >= count or time.monotonic() > deadline:
            return list(runs.values())
        time.sleep(0.2)


work = tempfile.mkdtemp(prefix="osa-windows-consumer-", dir=settings.get("tmp"))
processes = []
try:
    # The package, installed into one folder and moved to another: it must not name where it was made.
    staging = os.path.join(work, "staging")
    prefix = os.path.join(work, "prefix")
    run(["cmake", "--install", BUILD, "--prefix", staging], os.path.join(work, "install.log"))
    os.rename(staging, prefix)

    # The README's host, against the installed package only, with the project's toolchain file.
    open(os.path.join(work, "readme-host.cpp"), "w").write(readme_block("host-example:cpp"))
    open(os.path.join(work, "readme-host.cmake"), "w").write(readme_block("host-example:cmake"))
    host_build = os.path.join(work, "host-build")
    run(["cmake", "-S", os.path.join(SOURCE, "tests/package/consumer"), "-B", host_build, "-G", "Ninja",
         "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(SOURCE, "cmake/mingw-w64-x86_64.cmake"),
         "-DOSA_WINDOWS_KIT=" + KIT, "-DOSA_MINGW_SHARED_RUNTIME=ON", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DOpenglSwitcherAPI_DIR=" + os.path.join(prefix, "lib/cmake/OpenglSwitcherAPI"),
         "-DOSA_README_HOST_SOURCE=" + os.path.join(work, "readme-host.cpp"),
         "-DOSA_README_HOST_CMAKE=" + os.path.join(work, "readme-host.cmake")],
        os.path.join(work, "host-configure.log"))
    run(["cmake", "--build", host_build], os.path.join(work, "host-build.log"))
    deployed = os.path.join(work, "deployed")
    run(["cmake", "--install", host_build, "--prefix", deployed], os.path.join(work, "host-deploy.log"))
    laid_out = sorted(os.path.relpath(os.path.join(d, f), deployed) for d, _, files in os.walk(deployed) for f in files)
    print("deployed:", " ".join(laid_out), flush=True)
    # Qt's plugins, which no import names: the platform, the native style and, on Qt 6, TLS.
    plugins = ["platforms/qwindows.dll", "styles/qwindowsvistastyle.dll"]
    if QT_MAJOR == "6":
        plugins.append("tls/qopensslbackend.dll")
    for plugin in plugins:
        check(plugin in laid_out, plugin + " is not deployed")
    # The library starts both programs from a GUI host: a console program would open a console window.
    for program in ("OpenglSwitcher.exe", "OpenglProbe.exe"):
        dump = subprocess.run([OBJDUMP, "-p", os.path.join(deployed, program)], stdout=subprocess.PIPE, text=True).stdout
        subsystem = re.search(r"^Subsystem\s+(.*)$", dump, re.M)
        check(subsystem and "(Windows GUI)" in subsystem.group(1),
              "%s is not a GUI-subsystem program: %s" % (program, subsystem.group(1) if subsystem else "no Subsystem"))

    # The maker's release after the host was built: packed and signed with the package's own tool
    # and a key this build pins; no digest is trusted, so only the signature lets the host take it.
    root = os.path.join(work, "root")
    os.makedirs(os.path.join(root, "dl/support"))
    open(os.path.join(root, "dl/support/DevicesList"), "w").write("Graphics Device Nobody Has\n")
    run([os.path.join(prefix, "bin/opengl-switcher-pack-module"), MODULE, "--sign-key",
         os.path.join(SIGNING_KEYS, "first.pem"), "--release", "2",
         # This run's own log of releases: the one beside the build's key would refuse the next run.
         "--release-log", os.path.join(work, "releases.log"),
         "--output", os.path.join(root, "dl/support/opengl32software_win64.zip")])
    https = os.path.join(work, "https")
    servers = os.path.join(SOURCE, "scripts/https-servers")
    run([servers, "serve", https, os.path.join(SOURCE, "docs/download-server.md"),
         shutil.which("nginx") or "/usr/sbin/nginx", root])
    port = open(os.path.join(https, "port")).read().strip()
    access_log = os.path.join(https, "access.log")

    # The system's OpenGL renders on one display and cannot make a context on the other.
    xvfb, display_with_gl = start_xvfb([])
    processes.append(xvfb)
    xvfb_noglx, display_without_gl = start_xvfb(["-extension", "GLX"])
    processes.append(xvfb_noglx)

    shown = "main window shown"
    cases = [
        # name, display, answers, expected lines of the first run, of the restarted run (None: no restart)
        ("strict start on a good OpenGL, device not listed", display_with_gl, "",
         [shown, "implementation System"], None),
        ("strict start without OpenGL 3, switched over HTTPS and restarted on the module", display_without_gl, "ok,ok",
         ["dialog OpenglErrorDialog", 'dialog QMessageBox "OpenGL implementation change"'],
         [shown, "implementation Software"]),
    ]
    walked = False
    for name, display, answers, expected, restart_expected in cases:
        print("== " + name, flush=True)
        case = tempfile.mkdtemp(prefix="case-", dir=work)
        app = os.path.join(case, "app")
        shutil.copytree(deployed, app)
        # The README's host trusts the maker's private CA from this file beside itself.
        shutil.copy(os.path.join(https, "ca.pem"), os.path.join(app, "myhost-ca.pem"))
        env = dict(os.environ)
        for variable in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(variable, None)
        env.update({
            "WINEPREFIX": os.path.join(case, "wineprefix"),
            "WINEDEBUG": "-all",
            "DISPLAY": display,
            # Wine would take its own opengl32 before the module the switch lays beside the host;
            # Windows takes the one in the host's folder.
            "WINEDLLOVERRIDES": "opengl32=n,b",
        })
        run([WINE, "wineboot", "-i"], env=env)

        if not walked:
            # Every PE file of the folder finds each import in the folder or among Windows' own DLLs.
            walked = True
            system32 = os.path.join(env["WINEPREFIX"], "drive_c/windows/system32")
            windows = {f.lower() for f in os.listdir(system32)}
            local = {f.lower() for f in os.listdir(app)}
            for directory, _, files in os.walk(app):
                for file in files:
                    if not file.lower().endswith((".exe", ".dll")):
                        continue
                    path = os.path.join(directory, file)
                    for dll in imports(path):
                        check(dll.lower() in local or dll.lower() in windows,
                              "%s imports %s, which is neither beside the host nor in Windows"
                              % (os.path.relpath(path, app), dll))

        env.update({
            "WINEDEBUG": "+loaddll,err+module",
            "OPENGL_SWITCHER_DOWNLOAD_SERVER": "https://127.0.0.1:" + port,
            "OPENGL_SWITCHER_TRUSTED_SHA256": "",
            "OSA_HARNESS_ANSWERS": answers,
            "OSA_HARNESS_WATCHDOG_MS": "90000",
            # The host starts glog, which then writes INFO records to its files only: these go to
            # the case's folder, and every record to standard error as well, where they are read.
            "GLOG_log_dir": windows_path(case, env),
            "GLOG_alsologtostderr": "1",
        })
        log = os.path.join(case, "harness.log")
        env["OSA_HARNESS_LOG"] = windows_path(log, env)
        requests_before = open(access_log).read().count("\n") if os.path.exists(access_log) else 0
        wine_log = os.path.join(case, "wine.log")
        with open(wine_log, "w") as out:
            first = subprocess.run([WINE, os.path.join(app, "myhost.exe")], env=env, cwd=case, stdout=out,
                                   stderr=subprocess.STDOUT, timeout=240)
        runs = harness_runs(log, 1 if restart_expected is None else 2)
        run([WINESERVER, "-w"], env=env)
        output = open(wine_log, encoding="utf-8", errors="replace").read()
        failed_loads = [line for line in output.splitlines()
                        if re.search(r"err:module|c0000135|Library \S+ .*not found", line)]
        check(not failed_loads, "%s: Wine's loader failed:\n%s" % (name, "\n".join(failed_loads[:20])))
        check(first.returncode == 0, "%s: the host exited with %d" % (name, first.returncode))
        check(len(runs) == (1 if restart_expected is None else 2),
              "%s: %d runs of the host, lines:\n%s\n--- Wine's output\n%s"
              % (name, len(runs), runs, "\n".join(output.splitlines()[-60:])))
        for lines, wanted in zip(runs, [expected, restart_expected]):
            text = "\n".join(lines)
            for line in wanted or []:
                check(line in text, '%s: missing "%s" in\n%s' % (name, line, text))
            check("ended" in lines, "%s: a run did not end (watchdog?):\n%s" % (name, text))
        if restart_expected is not None:
            check("OpenGL implementation switcher application is successfully launched" in output,
                  "%s: the switcher program was not launched" % name)
            check(open(os.path.join(app, "opengl32.dll"), "rb").read() == open(MODULE, "rb").read(),
                  "%s: the module is not in place" % name)
            release = os.path.join(app, "OpenglSwitcher.release")
            check(os.path.exists(release) and open(release).read() == "release 2\n",
                  "%s: the switcher program did not record the release it installed" % name)
        # Every request of this case came over TLS and found its file (a 304 for the list it had).
        requests = open(access_log).read().splitlines()[requests_before:]
        check(any(re.match(r"GET /dl/support/DevicesList (200|304) ", r) for r in requests),
              "%s: the strict start fetched no device list: %s" % (name, requests))
        if restart_expected is not None:
            check(any(r.startswith("GET /dl/support/opengl32software_win64.zip 200 ") for r in requests),
                  "%s: the module was not downloaded: %s" % (name, requests))
        for request in requests:
            check(re.match(r"GET \S+ (200|304) \S+ TLSv1\.", request), "%s: request %s" % (name, request))
        subprocess.run([WINESERVER, "-k"], env=env)
finally:
    if os.path.exists(os.path.join(work, "https")):
        subprocess.run([os.path.join(SOURCE, "scripts/https-servers"), "cleanup", os.path.join(work, "https")])
    for process in processes:
        process.kill()
        process.wait()
    if not failures and "keep" not in settings:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("left for a look: " + work)

print("%d failed" % len(failures) if failures else "the deployed host starts, switches over HTTPS and restarts on the module")
sys.exit(1 if failures else 0)
