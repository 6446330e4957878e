# Makes the extension's variant for GNOME Shell 45 and later, which loads
# extensions as ES modules, from the source written for 43 and 44.
# cmake -DSOURCE_DIR=<windows@ondrala.org> -DOUTPUT_DIR=<dir> -P to-modules.cmake

function(replace_once variable old new)
    string(FIND "${${variable}}" "${old}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "to-modules: '${old}' is not in the source any more")
    endif()
    string(REPLACE "${old}" "${new}" replaced "${${variable}}")
    set(${variable} "${replaced}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/extension.js" js)
replace_once(js "const { Gio, GLib, Meta } = imports.gi;\n"
    "import Gio from 'gi://Gio';\nimport GLib from 'gi://GLib';\nimport Meta from 'gi://Meta';\nimport { Extension } from 'resource:///org/gnome/shell/extensions/extension.js';\n")
# The shell makes the default export with the metadata; the base class keeps it.
replace_once(js "class ShellWindowsExtension {\n"
    "export default class ShellWindowsExtension extends Extension {\n")
replace_once(js "\nfunction init() {\n    return new ShellWindowsExtension();\n}\n" "")
file(WRITE "${OUTPUT_DIR}/extension.js"
    "// Made from extension.js for GNOME Shell 43 and 44 by to-modules.cmake.\n${js}")

file(READ "${SOURCE_DIR}/metadata.json" metadata)
replace_once(metadata "\"shell-version\": [\"43\", \"44\"]"
    "\"shell-version\": [\"45\", \"46\", \"47\", \"48\"]")
file(WRITE "${OUTPUT_DIR}/metadata.json" "${metadata}")
