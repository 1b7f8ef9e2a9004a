# Sourced at the top of a test script that starts JACK clients, before it
# does anything else: re-runs the script in a mount namespace with a /dev/shm
# of its own, where the system allows it.
#
# A JACK client binds its socket in /dev/shm under its own name only, so
# same-named clients of two servers (a host, the framework's device scan,
# jack_lsp, jack_wait) can take each other's sockets when tests run in
# parallel, even on servers of different names.
if [[ -z "${FRETLARK_TEST_OWN_SHM:-}" ]]; then
    for isolate in "unshare --mount" "unshare --map-root-user --mount"; do
        if $isolate bash -c 'mount -t tmpfs fretlark-shm /dev/shm' 2>/dev/null; then
            exec env FRETLARK_TEST_OWN_SHM=1 $isolate --propagation private \
                bash -c 'mount -t tmpfs fretlark-shm /dev/shm && exec "$@"' bash "$0" "$@"
        fi
    done
fi
