# Runs the command in a network namespace whose only device is the loopback,
# where the system allows one (user namespaces, or root): what the command
# starts can then reach nothing but itself. Elsewhere it runs as it is.
if command -v unshare >/dev/null && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
    exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
