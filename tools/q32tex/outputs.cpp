#include "outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace q32tex {

namespace {

std::string dirOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int Outputs::createTemp(const std::string &path, std::string &temp, std::string &err) {
    if (path.empty() || path.back() == '/') {
        err = "'" + path + "' is not a file name";
        return -1;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        err = "'" + path + "' is a directory";
        return -1;
    }
    std::string name = dirOf(path) + "/." + baseOf(path) + ".XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) {
        err = "cannot write '" + path + "': " + std::strerror(errno);
        return -1;
    }
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    temp.assign(buf.data());
    return fd;
}

bool Outputs::addPng(const std::string &path, const Pixmap &image, std::string &err,
                     const volatile std::sig_atomic_t *cancel) {
    std::string temp;
    const int fd = createTemp(path, temp, err);
    if (fd < 0)
        return false;
    std::FILE *file = fdopen(fd, "wb");
    if (!file) {
        err = "cannot write '" + path + "': " + std::strerror(errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    std::string why;
    bool ok = writePng(file, image, why, cancel);
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) {
        unlink(temp.c_str());
        err = why == "cancelled" ? why : "cannot write '" + path + "': " + why;
        return false;
    }
    pending_.push_back({temp, path});
    return true;
}

bool Outputs::addBytes(const std::string &path, const void *data, size_t size,
                       std::string &err) {
    std::string temp;
    const int fd = createTemp(path, temp, err);
    if (fd < 0)
        return false;
    const char *p = static_cast<const char *>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = "cannot write '" + path + "': " + std::strerror(errno);
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    if (close(fd) != 0) {
        err = "cannot write '" + path + "': " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    pending_.push_back({temp, path});
    return true;
}

bool Outputs::commit(std::string &err) {
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (std::rename(pending_[i].temp.c_str(), pending_[i].final.c_str()) != 0) {
            err = "cannot write '" + pending_[i].final + "': " + std::strerror(errno);
            pending_.erase(pending_.begin(), pending_.begin() + long(i));
            discard();
            return false;
        }
    }
    pending_.clear();
    return true;
}

void Outputs::discard() {
    for (const Pending &p : pending_)
        unlink(p.temp.c_str());
    pending_.clear();
}

bool readFileBytes(const std::string &path, std::string &out, std::string &err, size_t limit) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        err = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) {
        data.append(buf, n);
        if (data.size() > limit) {
            std::fclose(file);
            err = "'" + path + "' is too large";
            return false;
        }
    }
    const bool bad = std::ferror(file) != 0;
    std::fclose(file);
    if (bad) {
        err = "cannot read '" + path + "'";
        return false;
    }
    out = std::move(data);
    return true;
}

} // namespace q32tex
