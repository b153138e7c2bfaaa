#include "Switcher.h"

#include <openssl/crypto.h>

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    // The program may run elevated: libcrypto must not take a configuration, and the provider
    // modules it may name, from OPENSSL_CONF or any other file the user can write.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    std::vector<OpenglSwitcher::NativeString> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    // The path it was started as: the folder the library asked about, which a link may not be.
    return OpenglSwitcher::runSwitcher(argc > 0 ? OpenglSwitcher::NativeString(argv[0]) : OpenglSwitcher::NativeString(), arguments);
}
