#!/usr/bin/env python3
"""Checks that every include in src/ and server/ follows the libraries' layering (README,
Architecture): a folder includes only its own headers and the public headers of the folders below
it; the collaborators see the controller only through the roles and interfaces it hands them; the
application object is above every library and only the front ends include it."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
BELOW = {
    'base': set(),
    'imagefile': {'base'},
    'protocol': set(),
    'errors': {'base'},
    'prefs': {'errors', 'base'},
    'records': {'protocol', 'prefs', 'errors', 'base'},
    'duplicates': {'records', 'protocol', 'base'},
    'http': {'base'},
    'ts860': {'errors', 'base'},
    'cropbitmap': {'errors', 'base'},
    'scanner': {'ts860', 'prefs', 'errors', 'base'},
    'cardfinder': {'imagefile', 'base'},
    'sane': {'base'},
    'app': {'http', 'cardfinder', 'imagefile', 'records', 'prefs', 'errors', 'base'},
    'service': {'app-interfaces', 'protocol', 'http', 'records', 'prefs', 'errors', 'base'},
    'sync': {'app-interfaces', 'service', 'protocol', 'http', 'records', 'prefs', 'errors', 'base'},
    'intake': {'app-interfaces', 'scanner', 'sane', 'cropbitmap', 'cardfinder', 'imagefile', 'ts860', 'records', 'prefs', 'errors', 'base'},
    'export': {'app-interfaces', 'intake', 'imagefile', 'protocol', 'records', 'prefs', 'errors', 'base'},
    'cards': {'app-interfaces', 'intake', 'protocol', 'records', 'prefs', 'errors', 'base'},
    'server': {'protocol', 'cardfinder', 'imagefile', 'base'},
}
# Headers private to their library: only their own folder includes them.
PRIVATE = {
    'duplicates/CardKeys.h', 'duplicates/NameForms.h', 'sane/SanePage.h', 'sane/SaneOptions.h',
    'ts860/ts860_internal.h', 'ts860/ts860_requests.h', 'ts860/ts860_scan_blocks.h', 'ts860/ts860_usb_libusb.h',
    'ts860/ts860_trace.h', 'ts860/ts860_log.h', 'ts860/sim/SimDevice.h', 'ts860/sim/SimSensor.h',
    'scanner/UdevDeviceMonitor.h', 'scanner/SimulatorDeviceMonitor.h', 'app/Notices.h', 'app/UpdateCheck.h',
    'app/UnavailableCollaborators.h', 'app/UnavailableService.h', 'service/OperationSupport.h',
}
# What the controller's collaborators may include of src/app: the roles and the interfaces.
APP_INTERFACES = {'app/' + name for name in ('AccountState.h', 'CardList.h', 'Collaborators.h', 'ControllerRoles.h',
                                              'NoticeBoard.h', 'ScannerState.h', 'UserInterface.h', 'WorkProgress.h')}
# The application object assembles every library; the front ends use it and everything below it,
# but not each other.
LIBRARIES = set(BELOW) - {'server'} | {'app-interfaces'}
ALLOWED = dict(BELOW, application=LIBRARIES, ui=LIBRARIES | {'application'}, cli=LIBRARIES | {'application'})
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    parts = path.relative_to(ROOT).parts
    return parts[1] if parts[0] == 'src' else parts[0]


def problems():
    for path in sorted(list((ROOT / 'src').rglob('*.[ch]*')) + list((ROOT / 'server').rglob('*.[ch]*'))):
        if path.suffix not in ('.h', '.cpp'):
            continue
        own = folder_of(path)
        allowed = ALLOWED[own]
        for included in INCLUDE.findall(path.read_text(encoding='utf-8')):
            if own == 'server' and ('/' not in included or (ROOT / 'server' / included).exists()):
                continue  # the server's own headers
            target = included.split('/')[0]
            if '/' not in included:
                yield f'{path.relative_to(ROOT)}: "{included}" does not name its folder'
            elif target == own:
                continue
            elif included in PRIVATE:
                yield f'{path.relative_to(ROOT)}: "{included}" is private to {target}'
            elif included in APP_INTERFACES and 'app-interfaces' in allowed:
                continue
            elif target not in allowed:
                yield f'{path.relative_to(ROOT)}: {own} may not include "{included}"'


def main():
    found = list(problems())
    for problem in found:
        print(problem)
    print(f'layering: {0 if found else 1} passed, {1 if found else 0} failed')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
