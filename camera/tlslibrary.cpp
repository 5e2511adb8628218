#include "tlslibrary.h"

#include <dlfcn.h>

#include <memory>

namespace {
// The runtime library's soname (Debian: libssl3); libcrypto comes with it.
constexpr char kLibrary[] = "libssl.so.3";

template <typename Function> bool Resolve(void *handle, Function &function, const char *name) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

std::unique_ptr<TTlsLibrary> Open() {
    void *h = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return {};
    auto tls = std::make_unique<TTlsLibrary>();
    const bool resolved =
        Resolve(h, tls->ClientMethod, "TLS_client_method") &&
        Resolve(h, tls->CtxNew, "SSL_CTX_new") && Resolve(h, tls->CtxFree, "SSL_CTX_free") &&
        Resolve(h, tls->CtxSetDefaultVerifyPaths, "SSL_CTX_set_default_verify_paths") &&
        Resolve(h, tls->CtxSetVerify, "SSL_CTX_set_verify") &&
        Resolve(h, tls->CtxSetOptions, "SSL_CTX_set_options") && Resolve(h, tls->New, "SSL_new") &&
        Resolve(h, tls->Free, "SSL_free") && Resolve(h, tls->SetFd, "SSL_set_fd") &&
        Resolve(h, tls->Ctrl, "SSL_ctrl") && Resolve(h, tls->Set1Host, "SSL_set1_host") &&
        Resolve(h, tls->Get0Param, "SSL_get0_param") && Resolve(h, tls->Connect, "SSL_connect") &&
        Resolve(h, tls->Read, "SSL_read") && Resolve(h, tls->Write, "SSL_write") &&
        Resolve(h, tls->GetError, "SSL_get_error") &&
        Resolve(h, tls->GetVerifyResult, "SSL_get_verify_result") &&
        Resolve(h, tls->ParamSet1IpAsc, "X509_VERIFY_PARAM_set1_ip_asc") &&
        Resolve(h, tls->VerifyCertErrorString, "X509_verify_cert_error_string") &&
        Resolve(h, tls->ErrGetError, "ERR_get_error") &&
        Resolve(h, tls->ErrErrorStringN, "ERR_error_string_n") &&
        Resolve(h, tls->ErrClearError, "ERR_clear_error");
    // The library stays mapped either way: OpenSSL may not unload cleanly.
    return resolved ? std::move(tls) : nullptr;
}
} // namespace

const TTlsLibrary *TTlsLibrary::Get() {
    static const std::unique_ptr<TTlsLibrary> library = Open();
    return library.get();
}
