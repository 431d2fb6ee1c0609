#include "tavlo/bridge/bridge_scheme.h"

#include "tavlo/bridge/bridge_names.h"

namespace tavlo::bridge {

void registerPrivateScheme(const char *name, QWebEngineUrlScheme::Syntax syntax, QWebEngineUrlScheme::Flags flags)
{
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(syntax);
    scheme.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void registerBridgeScheme()
{
    // Secure, so https pages may call it; CORS, so every origin (opaque ones
    // of sandboxed frames too) gets an answer; a page's own content security
    // policy must not cut its frames off from the page functions.
    registerPrivateScheme(kBridgeScheme, QWebEngineUrlScheme::Syntax::Path,
                          QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                              | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
}

}  // namespace tavlo::bridge
