#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "support/results.hpp"
#include "support/temporary_folder.hpp"

// Packages and signatures come from the programs that docs/releasing.md uses.

namespace copperleaf::test {

/// Runs shell commands in a folder, and returns what they print.
inline std::string run_in(const fs::path& folder, std::string_view commands) {
    const TemporaryFolder scratch;
    const auto output = scratch / "output";
    const auto script = fmt::format("set -e; cd '{}'; exec >'{}'; {}", folder.string(), output.string(), commands);
    if (std::system(script.c_str()) != 0) {
        throw std::runtime_error("failed: " + script);
    }
    return must(read_file(output));
}

/// What shell commands print in a folder that holds only the file `copperleaf`.
inline std::string pack(std::string_view program, std::string_view commands = "tar -cz copperleaf") {
    const TemporaryFolder folder;
    write_file(folder / "copperleaf", program);
    return run_in(folder.path(), commands);
}

inline std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder));
    }
    return names;
}

/// A throwaway minisign key pair.
class Signer {
public:
    struct Options {
        std::string trusted_comment = "timestamp:1772698150\tversion:9000.0.0\tfile:copperleaf.tar.gz";
        std::string flags;
        std::string edit;  ///< a sed script, run over the finished signature file
    };

    Signer() { run_in(folder_.path(), "minisign -G -W -p public -s secret"); }

    std::string public_key_file() const { return must(read_file(folder_ / "public")); }

    /// As the build takes it.
    std::string public_key() const { return run_in(folder_.path(), "base64 -w0 public"); }

    /// As the feed carries it.
    std::string sign(std::string_view bytes, const Options& options) const {
        write_file(folder_ / "package", bytes);
        run_in(folder_.path(),
               fmt::format("minisign -S -s secret -m package -t '{}' {}", options.trusted_comment, options.flags));
        return run_in(folder_.path(), fmt::format("sed -e '{}' package.minisig | base64 -w0", options.edit));
    }
    std::string sign(std::string_view bytes) const { return sign(bytes, {}); }

private:
    TemporaryFolder folder_;
};

}  // namespace copperleaf::test
