#!/bin/sh
# Fails, naming each offending line, when an include points up or sideways between the layers that
# docs/layers.md draws. Run from the source root.

windows="app mainwindow siteexplorer dialogs integration widgets"
status=0
exempt=$(mktemp)
trap 'rm -f "$exempt"' EXIT

# forbid FOLDER LAYER...: no file under FOLDER, except those listed in $exempt, includes a header of a LAYER.
forbid() {
    folder=$1
    shift
    for layer in "$@"; do
        if grep -rn --include='*.h' --include='*.cpp' --include='*.c' "#include \"$layer/" "$folder" |
            grep -v -F -f "$exempt"; then
            status=1
        fi
    done
}

# The core, from the bottom: platform, foundation, services, transfer, downloads.
forbid platform $windows
forbid foundation transfer downloads $windows
forbid services $windows
forbid transfer downloads $windows
forbid downloads $windows

# The windows, from the top: app, the main window, the site explorer, the dialogs, the integration, and
# the parts they all share.
forbid mainwindow app
forbid siteexplorer app mainwindow
forbid dialogs app mainwindow siteexplorer
forbid integration app siteexplorer dialogs
forbid widgets app mainwindow siteexplorer dialogs integration

# Integration files that still reach the main window by its headers, until their calls go through
# IMainForm; the list only shrinks.
cat >"$exempt" <<'LIST'
integration/DialUpF.cpp:
integration/DialUpF.h:
integration/Integration.cpp:
integration/QKCommands.cpp:
integration/QKDownloadCommands.cpp:
integration/QKInfoCommands.cpp:
integration/QKListCommands.cpp:
integration/QKSystemCommands.cpp:
LIST
forbid integration mainwindow

exit $status
