# packages.sh: the Debian packages the program and its tests need, and the check that installs
# the missing ones (sourced by run.sh and test.sh).
RUN_PACKAGES="g++ cmake make pkg-config libwxgtk3.2-dev portaudio19-dev libasound2-plugins
    libcli11-dev libsndfile1-dev nlohmann-json3-dev libcairo2-dev libnetcdf-dev libfftw3-dev
    libasound2-dev libjack-jackd2-dev libssl-dev libboost-dev libgtk-3-dev libfast-float-dev
    libgsl-dev"
TEST_PACKAGES="libgtest-dev libbenchmark-dev xvfb xauth x11-utils x11-apps xdotool pulseaudio
    pulseaudio-utils sox clang libclang-rt-14-dev procps locales netcdf-bin libxml2-utils
    fluidsynth fluid-soundfont-gm clang-format poppler-utils strace openbox slurm-wlm munge
    parallel libx11-dev libflac-dev"

# ensure_packages PKG...: installs what is missing when run as root; otherwise prints the
# apt-get line to run and fails.
ensure_packages()
{
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >&2
}
