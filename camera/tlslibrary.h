#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

// OpenSSL's libssl (and libcrypto through it), opened on the first https
// request: a camera spoken to over plain http never loads it. Only the
// headers are used at build time.
struct TTlsLibrary {
    // nullptr when libssl.so.3 or one of its functions is missing. Opened once,
    // whichever thread asks first; never closed.
    static const TTlsLibrary *Get();

    decltype(&TLS_client_method) ClientMethod = nullptr;
    decltype(&SSL_CTX_new) CtxNew = nullptr;
    decltype(&SSL_CTX_free) CtxFree = nullptr;
    decltype(&SSL_CTX_set_default_verify_paths) CtxSetDefaultVerifyPaths = nullptr;
    decltype(&SSL_CTX_set_verify) CtxSetVerify = nullptr;
    decltype(&SSL_CTX_set_options) CtxSetOptions = nullptr;
    decltype(&SSL_new) New = nullptr;
    decltype(&SSL_free) Free = nullptr;
    decltype(&SSL_set_fd) SetFd = nullptr;
    decltype(&SSL_ctrl) Ctrl = nullptr;
    decltype(&SSL_set1_host) Set1Host = nullptr;
    decltype(&SSL_get0_param) Get0Param = nullptr;
    decltype(&SSL_connect) Connect = nullptr;
    decltype(&SSL_read) Read = nullptr;
    decltype(&SSL_write) Write = nullptr;
    decltype(&SSL_get_error) GetError = nullptr;
    decltype(&SSL_get_verify_result) GetVerifyResult = nullptr;
    decltype(&X509_VERIFY_PARAM_set1_ip_asc) ParamSet1IpAsc = nullptr;
    decltype(&X509_verify_cert_error_string) VerifyCertErrorString = nullptr;
    decltype(&ERR_get_error) ErrGetError = nullptr;
    decltype(&ERR_error_string_n) ErrErrorStringN = nullptr;
    decltype(&ERR_clear_error) ErrClearError = nullptr;
};
