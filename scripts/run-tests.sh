#!/usr/bin/env bash
# Installs what is missing, builds every target once under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test in that build, then the simulated library's own
# tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=${JOBS:-2}
# Each step says when it began (seconds since the start), so that a slow run shows where its
# time went.
step() { echo "== $* (at ${SECONDS} s)"; }

# --- PostgreSQL for the results store's tests ------------------------------------------------
# A server of this run's own on 127.0.0.1 at a free port, in a temporary folder owned by an
# unprivileged user (the server refuses to run as root), with a password that libpq reads from
# PGPASSFILE; stopped when the script ends. Its URL goes to the tests, which skip the server's
# cases without it.
start_postgresql() {
    local bin
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
        echo "PostgreSQL is not installed: the results store's server tests are skipped"
        return 0
    fi
    local owner run_as=()
    owner=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
        owner=nobody
        run_as=(runuser -u nobody --)
    fi
    postgresql_folder=$(mktemp -d /tmp/mx7730-postgresql.XXXXXX)
    local port password
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    (umask 077 && printf '%s\n' "$password" >"$postgresql_folder/password")
    (umask 077 && printf '127.0.0.1:%s:*:results:%s\n' "$port" "$password" >"$postgresql_folder/pgpass")
    chown "$owner" "$postgresql_folder" "$postgresql_folder/password"
    (cd / && "${run_as[@]}" "$bin/initdb" -D "$postgresql_folder/data" -U results --auth=scram-sha-256 \
        --pwfile="$postgresql_folder/password" >"$postgresql_folder/initdb.log")
    rm "$postgresql_folder/password"
    (cd / && "${run_as[@]}" "$bin/pg_ctl" -D "$postgresql_folder/data" -l "$postgresql_folder/server.log" -w \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $postgresql_folder -c max_connections=200" start >/dev/null)
    postgresql_stop=("${run_as[@]}" "$bin/pg_ctl" -D "$postgresql_folder/data" -m fast -w stop)
    trap stop_postgresql EXIT
    export PGPASSFILE="$postgresql_folder/pgpass"
    export MX7730_TEST_POSTGRESQL_URL="postgresql://results@127.0.0.1:$port/postgres"
    echo "PostgreSQL for the tests at $MX7730_TEST_POSTGRESQL_URL"
}
stop_postgresql() {
    (cd / && "${postgresql_stop[@]}") >/dev/null 2>&1 || true
    rm -rf "$postgresql_folder"
}
# ----------------------------------------------------------------------------------------------

# A compiler cache, when there is one, makes a second run on this machine quick; nothing
# depends on it. The precompiled headers of the tests need its sloppiness on their definitions.
# In its depend mode a miss costs only the compile: the default mode's preprocessing of each file
# added a minute and a half to a build with an empty cache.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR=$PWD CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_DEPEND=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Ninja keeps both cores busy to the end of the build, and LLVM's linker links the fifty-odd
# instrumented programs in a fraction of the time of the default one. A build folder made before
# with another generator keeps it.
generator() { [ -f "$1/CMakeCache.txt" ] || echo "-GNinja"; }
fast_link=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)

# One instrumented build of everything: the program, the command line, the simulator, the tools,
# the benchmarks and the tests. Line tables are all a failure's stack trace needs, and the
# sanitizers' own advice is -O1. Each target's sources are compiled in batches of eight (a unity
# build): the headers and the templates they share are compiled once per batch rather than once
# per file, which takes the build from about 760 s to about 400 s on two cores.
step "build (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan $(generator build-asan) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" "${fast_link[@]}" "${launcher[@]}" >/dev/null
cmake --build build-asan -j"$jobs"

step "PostgreSQL for the tests"
start_postgresql

# One test more than there are cores: the end-to-end tests wait on processes, simulated devices
# and the database server for part of their time, and on two cores three at once took the tests
# from about 205 s to about 180 s.
step "tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$((jobs + 1))"

step "ThreadSanitizer (simulated library)"
if [ -d sim ]; then
    cmake -S . -B build-tsan $(generator build-tsan) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMX_TSAN=ON -DMX_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON \
          "${fast_link[@]}" "${launcher[@]}" >/dev/null
    cmake --build build-tsan -j"$jobs" --target sim_tests
    TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/sim/sim_tests
fi
echo "All tests passed in ${SECONDS} s."
