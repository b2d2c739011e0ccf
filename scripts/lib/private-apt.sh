# Sourced by the scripts that fetch Debian source packages (fetch-juce.sh,
# fetch-vst3-validator.sh). A private apt configuration in a folder of the
# caller's: the Debian mirror this machine already uses with one more suite,
# source indexes only, signatures checked against debian-archive-keyring. The
# machine's own apt sources, lists and cache stay untouched.
#
#   machine_debian_mirror                        prints the machine's Debian mirror
#   private_apt_init <folder> <suite> <caller>   downloads the signed index
#   apt-get "${private_apt_options[@]}" source ...
#   private_apt_drop                             removes the folder again

private_apt_folder=
private_apt_options=()

# The first non-security mirror of the machine's own apt sources; fails when
# there is none. Also for the release roots of the package test.
machine_debian_mirror() {
    local mirror
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null \
                | grep -E '^(URIs:|deb )' | grep -v security | head -n 1 \
                | sed -E 's/^URIs:[[:space:]]*//; s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//; s/[[:space:]].*$//' || true)
    [[ -n $mirror ]] && echo "$mirror"
}

private_apt_init() {
    local folder=$1 suite=$2 caller=$3 mirror keyring=/usr/share/keyrings/debian-archive-keyring.gpg

    # We only add another suite of the machine's own mirror.
    mirror=$(machine_debian_mirror) || { echo "$caller: no Debian mirror found in the apt sources" >&2; exit 1; }
    [[ -r $keyring ]] || { echo "$caller: $keyring is missing (package debian-archive-keyring)" >&2; exit 1; }

    private_apt_folder=$folder
    mkdir -p "$folder"/{lists/partial,cache/archives/partial,etc/sources.list.d,etc/preferences.d,etc/apt.conf.d}
    cat > "$folder/etc/sources.list.d/private.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: $suite
Components: main
Signed-By: $keyring
SRC
    : > "$folder/etc/sources.list"

    private_apt_options=(
        -o "Dir::Etc=$folder/etc"
        -o "Dir::Etc::sourcelist=$folder/etc/sources.list"
        -o "Dir::Etc::sourceparts=$folder/etc/sources.list.d"
        -o "Dir::State::Lists=$folder/lists"
        -o "Dir::Cache=$folder/cache"
        -o "Dir::Etc::trusted=$keyring"
        -o "Dir::Etc::trustedparts=/nonexistent"
        -o "APT::Sandbox::User=root"
        -o "Debug::NoLocking=true"
    )
    apt-get "${private_apt_options[@]}" update -qq \
        || { echo "$caller: could not read the signed $suite index from $mirror" >&2; exit 1; }
}

private_apt_drop() {
    [[ -n $private_apt_folder ]] && rm -rf "$private_apt_folder"
    private_apt_folder=
}
