# Sourced by the build scripts: sets launcher to the CMake options that compile through the
# compiler cache, where the machine has one, so that a tree built again compiles only what
# changed. Paths below the checkout count relative, and the build folder is no part of the key,
# so a fresh clone elsewhere finds what an earlier one compiled.
#   top=<checkout>; . "$top/scripts/compiler_cache.sh"; cmake ... "${launcher[@]}"
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
