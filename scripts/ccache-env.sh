# Sourced by build.sh and sanitize.sh (with $root set): one compiler cache, outside the checkout,
# for every build folder and every clone.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root"
# Debug line tables hold the build folder's path (JUCE's build tool everywhere, every file in the
# reliability builds); without this another folder or a fresh clone would compile them again.
export CCACHE_NOHASHDIR=true
# Precompiled headers come from the cache too (the compiler checks their defines and times), and so
# do the files that use a header written moments before.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
