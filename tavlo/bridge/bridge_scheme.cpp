#include "tavlo/bridge/bridge_scheme.h"

#include "tavlo/bridge/bridge_names.h"

#include <QWebEngineUrlScheme>

namespace tavlo::bridge {

void registerBridgeScheme()
{
    if (QWebEngineUrlScheme::schemeByName(kBridgeScheme).name() == kBridgeScheme)
        return;
    QWebEngineUrlScheme scheme(kBridgeScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Secure, so https pages may call it; CORS, so every origin (opaque ones
    // of sandboxed frames too) gets an answer; a page's own content security
    // policy must not cut its frames off from the page functions.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                    | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

}  // namespace tavlo::bridge
