// FileIdentity.cpp: size and SHA-256 of a file, through OpenSSL's digest interface.
#include "FileIdentity.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Refuses anything but a regular file, hashes the rest in chunks through one OpenSSL context and
// writes the digest as hex. The name is checked with stat before the open and the descriptor with
// fstat after it, so what was really opened is checked too. The unique_ptr deleters release the
// FILE and the digest context on every way out.
struct DigestRelease {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FileRelease {
    void operator()(FILE* file) const { std::fclose(file); }
};

std::string Hex(const unsigned char* digest, unsigned length)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        // High half first and two digits a byte, so leading zeros stay: 0xa7 gives 10 and 7,
        // written "a7", and 0x07 gives "07".
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

const char* const stream =
    "not a regular file: a stream gives its bytes once, so its size and SHA-256 cannot be taken";

} // namespace

bool GivesBytesAgain(const std::string& path, std::string* error)
{
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0) {
        *error = std::string("cannot be read: ") + std::strerror(errno ? errno : EIO);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = stream;
        return false;
    }
    return true;
}

bool ReadFileIdentity(const std::string& path, FileIdentity* identity, std::string* error)
{
    // Only a regular file gives its bytes again: a pipe read once is empty by now (the digest
    // would be that of nothing), and a FIFO would wait for a writer. Looked at by name first,
    // since opening a device can itself do something.
    struct stat info {
    };
    // A failed stat is let through, so that the open below reports the reason.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = stream;
        return false;
    }
    errno = 0;
    // O_NONBLOCK keeps the open from waiting should a FIFO have taken the name since the stat;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        *error = stream; // the name was given to something else in between
        return false;
    }
    const std::unique_ptr<FILE, FileRelease> file(fd < 0 ? nullptr : fdopen(fd, "rb"));
    if (!file) {
        // errno is saved before close can change it; with no FILE to own the descriptor, it must
        // be closed by hand.
        const int why = errno ? errno : EIO;
        if (fd >= 0)
            ::close(fd);
        *error = std::string("cannot be read: ") + std::strerror(why);
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, DigestRelease> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        *error = "the SHA-256 digest could not be started";
        return false;
    }
    std::vector<char> buffer(1 << 20);
    long long total = 0;
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (n == 0 && std::ferror(file.get())) {
            *error = std::string("read failed: ") + std::strerror(errno ? errno : EIO);
            return false;
        }
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), n) != 1) {
            *error = "the SHA-256 digest failed";
            return false;
        }
        // Counted from the bytes hashed, not taken from stat, so size and digest describe the same
        // bytes even if the file grows meanwhile.
        total += static_cast<long long>(n);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        *error = "the SHA-256 digest failed";
        return false;
    }
    // Filled only now, so a failed call leaves the caller's identity as it was.
    identity->size = total;
    identity->sha256 = Hex(digest, length);
    return true;
}

std::string Sha256Of(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The same digest and Hex as ReadFileIdentity, so equal bytes give equal strings.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string();
    return Hex(digest, length);
}
