/*
 * Fills the table of libcurl functions from a library opened at run time and shares one such table
 * with the callers. CurlLibrary::get goes through load, which has LoadedLibrary open the file and
 * call table to look up the names. The result is the full table or nothing, so callers test one
 * pointer instead of single functions.
 */
#include "engine/net/curl_library.h"

#include "engine/base/loaded_library.h"

namespace quv::net {

namespace {

std::optional<CurlLibrary> table(void* handle, std::string& why) {
  // Starts with null members. A function added to the struct also needs its own line below, or it
  // stays null without ok() reporting it.
  CurlLibrary c{};
  LoadedLibrary resolve(handle, why);
  resolve(c.globalInit, "curl_global_init");
  resolve(c.easyInit, "curl_easy_init");
  resolve(c.easyCleanup, "curl_easy_cleanup");
  resolve(c.easyReset, "curl_easy_reset");
  resolve(c.easySetopt, "curl_easy_setopt");
  resolve(c.easyGetinfo, "curl_easy_getinfo");
  resolve(c.easyStrerror, "curl_easy_strerror");
  resolve(c.easyPause, "curl_easy_pause");
  resolve(c.multiInit, "curl_multi_init");
  resolve(c.multiCleanup, "curl_multi_cleanup");
  resolve(c.multiAddHandle, "curl_multi_add_handle");
  resolve(c.multiRemoveHandle, "curl_multi_remove_handle");
  resolve(c.multiPerform, "curl_multi_perform");
  resolve(c.multiInfoRead, "curl_multi_info_read");
  resolve(c.multiPoll, "curl_multi_poll");
  resolve(c.multiWakeup, "curl_multi_wakeup");
  resolve(c.shareInit, "curl_share_init");
  resolve(c.shareSetopt, "curl_share_setopt");
  resolve(c.shareCleanup, "curl_share_cleanup");
  resolve(c.slistAppend, "curl_slist_append");
  resolve(c.slistFreeAll, "curl_slist_free_all");
  resolve(c.url, "curl_url");
  resolve(c.urlSet, "curl_url_set");
  resolve(c.urlGet, "curl_url_get");
  resolve(c.urlCleanup, "curl_url_cleanup");
  resolve(c.free, "curl_free");
  if (!resolve.ok()) return std::nullopt;
  return c;
}

}  // namespace

std::optional<CurlLibrary> CurlLibrary::load(const std::string& file, std::string& why) {
  return LoadedLibrary::load(file, why, table);
}

const CurlLibrary* CurlLibrary::get() {
  return LoadedLibrary::once<CurlLibrary>([](std::string& why) { return load(fileName, why); },
                                          "libcurl cannot be loaded, no request can be sent");
}

std::string curlErrorText(CURLcode code) {
  // Goes through get(), so asking for a text can itself load the library. Without it, code 28
  // reads "curl error 28".
  if (const CurlLibrary* curl = CurlLibrary::get()) return curl->easyStrerror(code);
  return "curl error " + std::to_string(static_cast<int>(code));
}

}  // namespace quv::net
