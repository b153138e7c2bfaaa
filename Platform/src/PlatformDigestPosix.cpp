#include "platform/DigestList.h"
#include "platform/Platform.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

// The digests live apart from the rest of the layer: a program or library that links the layer
// without hashing anything then does not load libcrypto.

namespace Zephra::App::Platform {

std::string sha256HexOfReader(const DigestReader& read)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    // 128 KiB stays in the core's cache from the reader that fills it to the digest; the module
    // intake, whose reader inflates and writes each chunk, measured fastest at this size.
    std::vector<unsigned char> buffer(1 << 17);
    for (;;) {
        const long long got = read(buffer.data(), buffer.size());
        if (got < 0)
            return {};
        if (got == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1)
            return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1)
        return {};
    return lowerHex(digest, digestLength);
}

std::string sha256HexOfFile(const std::wstring& path)
{
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(toUtf8(path).c_str(), "rb"), &std::fclose);
    if (!file)
        return {};
    return sha256HexOfReader([&](unsigned char* buffer, std::size_t capacity) -> long long {
        const std::size_t got = std::fread(buffer, 1, capacity, file.get());
        return got == 0 && std::ferror(file.get()) ? -1 : static_cast<long long>(got);
    });
}

} // namespace Zephra::App::Platform
