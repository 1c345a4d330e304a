#pragma once
// The promotion catalogue served from inside the executable: a stand-in for the maker's
// promotion server, on a loopback port of its own, so that the game's cross-promotion fetches a
// real feed over real HTTP without leaving the machine.

#include <memory>
#include <string>

namespace platform {
class Settings;
}

namespace app {

class PromoServer {
  public:
    // Serves the .xml, .png and .jpg files of `folder` (and its sub-folders) on 127.0.0.1 at a
    // free port, from a thread of its own. In an XML file the text "{base}" stands for the
    // server's own address ("http://127.0.0.1:PORT"), so a catalogue can name its thumbnails.
    // Returns null and sets `error` when the folder is missing or no port can be had.
    static std::unique_ptr<PromoServer> Start(const std::string& folder, std::string& error);
    // Stops serving; requests in progress are cut off.
    ~PromoServer();
    PromoServer(const PromoServer&) = delete;
    PromoServer& operator=(const PromoServer&) = delete;

    int port() const;
    // "http://127.0.0.1:PORT"
    std::string base_url() const;
    // The URL of a file of the folder, by its path relative to it.
    std::string url(const std::string& file) const { return base_url() + "/" + file; }

  private:
    struct Impl;
    explicit PromoServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The bundled feeds, one per store platform, in the promo folder.
inline constexpr const char* kAndroidFeed = "Int_Lumo_Google.xml";
inline constexpr const char* kIosFeed = "Int_Lumo_Apple.xml";

// Unless the settings already name a feed server of their own (any "promo.feed_url.*" changed
// from its default), starts a PromoServer on `folder` and points the three feed settings at its
// feeds (the web feed is the Android one). Returns the server, or null when the settings name
// another server or it could not start (then `error` says why).
std::unique_ptr<PromoServer> ServeBundledPromo(platform::Settings& settings,
                                               const std::string& folder, std::string& error);

}  // namespace app
