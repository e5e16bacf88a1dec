#!/bin/sh
# Fails, naming each offending line, when an include points up or sideways between the layers that
# docs/layers.md draws. Run from the source root.

windows="app mainwindow siteexplorer dialogs integration widgets"
status=0

# forbid FOLDER LAYER...: no file under FOLDER includes a header of a LAYER.
forbid() {
    folder=$1
    shift
    for layer in "$@"; do
        if grep -rn --include='*.h' --include='*.cpp' --include='*.c' "#include \"$layer/" "$folder"; then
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
forbid integration app mainwindow siteexplorer dialogs
forbid widgets app mainwindow siteexplorer dialogs integration

exit $status
