/*
 * Loads libcurl once with dlopen and resolves the calls it needs. PostWebhook then makes up to
 * options.tries POSTs, each with a fresh easy handle in PostOnce, pausing between them and
 * returning the last try's failure. options.cancel is checked before each try and is also passed
 * to libcurl's progress callback, so a try under way ends too.
 */
#include "alerts/Webhook.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <mutex>
#include <thread>

namespace alerts {

namespace {

// The few calls of libcurl the webhook makes, from the library loaded on first use.
struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) init = nullptr;
    decltype(&curl_easy_setopt) setopt = nullptr;
    decltype(&curl_easy_perform) perform = nullptr;
    decltype(&curl_easy_getinfo) getinfo = nullptr;
    decltype(&curl_easy_cleanup) cleanup = nullptr;
    decltype(&curl_easy_strerror) strerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    bool loaded = false;
};

template <class F>
bool Resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

const Curl& LoadCurl() {
    static Curl curl;
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept for the life of the process: the library cannot be unloaded safely.
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        // call_once runs this block only once. If loading or any symbol fails, loaded stays false
        // for the life of the process, and every later call reports the library as missing.
        if (!library) return;
        curl.loaded = Resolve(library, "curl_global_init", curl.globalInit) &&
                      Resolve(library, "curl_easy_init", curl.init) &&
                      Resolve(library, "curl_easy_setopt", curl.setopt) &&
                      Resolve(library, "curl_easy_perform", curl.perform) &&
                      Resolve(library, "curl_easy_getinfo", curl.getinfo) &&
                      Resolve(library, "curl_easy_cleanup", curl.cleanup) &&
                      Resolve(library, "curl_easy_strerror", curl.strerror) &&
                      Resolve(library, "curl_slist_append", curl.slistAppend) &&
                      Resolve(library, "curl_slist_free_all", curl.slistFreeAll) &&
                      curl.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return curl;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) {
    // Takes the whole body; returning fewer bytes would make libcurl end the transfer with an
    // error.
    return size * count;
}

// Called by libcurl often while a try goes on, connecting included: non-zero ends it.
int Progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl abort the try, which perform reports as aborted by callback.
    return cancel && *static_cast<const std::atomic<bool>*>(cancel) ? 1 : 0;
}

// One try; empty when answered 2xx.
std::string PostOnce(const Curl& curl, const std::string& url, const std::string& json,
                     const WebhookOptions& options) {
    CURL* handle = curl.init();
    if (!handle) return "libcurl could not make a request";
    // headers must outlive perform, so it is freed only after cleanup.
    curl_slist* headers = curl.slistAppend(nullptr, "Content-Type: application/json");
    curl.setopt(handle, CURLOPT_URL, url.c_str());
    curl.setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which a program with other threads needs.
    curl.setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.limit.count()));
    curl.setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.limit.count()));
    curl.setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) {
        // The system's CAs stay trusted beside the user's file, as for the outputs.
        curl.setopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
        curl.setopt(handle, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    curl.setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl.setopt(handle, CURLOPT_POSTFIELDS, json.c_str());
    curl.setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(json.size()));
    curl.setopt(handle, CURLOPT_USERAGENT, "stelvane");
    curl.setopt(handle, CURLOPT_WRITEFUNCTION, &DiscardBody);
    // libcurl calls the progress callback only while progress is turned on.
    curl.setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.setopt(handle, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl.setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.cancel));
    const CURLcode code = curl.perform(handle);
    // Read even after a failed perform, but used only when code is CURLE_OK.
    long status = 0;
    curl.getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl.cleanup(handle);
    curl.slistFreeAll(headers);
    if (code != CURLE_OK) return curl.strerror(code);
    // A 3xx counts as a failure too, since redirects are not followed; a 404 gives "answered HTTP
    // 404".
    if (status < 200 || status > 299) return "answered HTTP " + std::to_string(status);
    return {};
}

}  // namespace

std::string PostWebhook(const std::string& url, const std::string& json,
                        const WebhookOptions& options) {
    const Curl& curl = LoadCurl();
    if (!curl.loaded) return "libcurl (libcurl.so.4) cannot be loaded";
    // Returned as is when tries is zero or less, or when cancel is already set before the first
    // try.
    std::string failure = "not tried";
    // Every failure is tried again, whatever its kind. With the defaults that is three tries of up
    // to 10 s each and two 2 s pauses, about 34 s at worst.
    for (int attempt = 0; attempt < options.tries; ++attempt) {
        if (options.cancel && *options.cancel) break;
        if (attempt > 0) {
            if (!options.waitPause) {
                std::this_thread::sleep_for(options.pause);
            } else if (!options.waitPause(options.pause)) {
                break;
            }
        }
        failure = PostOnce(curl, url, json, options);
        if (failure.empty()) return {};
    }
    return failure;
}

}  // namespace alerts
