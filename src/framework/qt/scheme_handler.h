#pragma once
#include <QWebEngineUrlSchemeHandler>
#include <string>

#include "framework/asset_set.h"

namespace quarn::framework::qt {

// Serves the embedded asset set on the app's own scheme. HTML pages carry the security
// policy with the bundle's script hash.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  SchemeHandler(const AssetSet& assets, std::string csp, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const AssetSet& assets_;
  std::string csp_;
};

// Qt 6.4 cannot attach response headers to a scheme reply, so the policy travels in the
// page itself, as the first element of its head (before any script or style).
std::string with_policy_meta(std::string html, const std::string& policy);

}  // namespace quarn::framework::qt
