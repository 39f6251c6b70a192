# SPDX-License-Identifier: MIT
# Sourced by the install tests: what appstreamcli finds wrong in the
# metainfo.
#
#   complaints=$(appstream_complaints validate <metainfo file>)
#   complaints=$(appstream_complaints validate-tree <installed tree>)

# Prints appstreamcli's errors and warnings, one a line, or nothing when it
# passes. The project has no web site, and AppStream has no way to say so:
# the warning that the homepage is missing (AppStream 1.0, Debian 13) is the
# one accepted.
appstream_complaints() {
    local output status=0 accepted='^ *W: [^ ]+: url-homepage-missing$' complaints
    output=$(appstreamcli "$1" --no-net "$2" 2>&1) || status=$?
    complaints=$(grep -E '^ *[EW]: ' <<<"$output" | grep -Ev "$accepted" || true)
    if [ -n "$complaints" ]; then
        echo "$complaints"
    elif [ "$status" -ne 0 ] && ! grep -Eq "$accepted" <<<"$output"; then
        # It failed without saying why in its usual form.
        echo "$output"
    fi
}
