// CurlLibrary: libcurl, loaded when the first request is made or the first URL parsed rather than linked: it
// brings some thirty libraries of its own (TLS, LDAP, Kerberos, SSH, HTTP/2, IDN), and a launch needs none of
// them before its window is drawn. The table holds the functions the network code calls, with libcurl's own
// types (its headers are compiled against, the library is not linked).
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace quv::net {

struct CurlLibrary {
  decltype(&::curl_global_init) globalInit;
  decltype(&::curl_easy_init) easyInit;
  decltype(&::curl_easy_cleanup) easyCleanup;
  decltype(&::curl_easy_reset) easyReset;
  decltype(&::curl_easy_setopt) easySetopt;
  decltype(&::curl_easy_getinfo) easyGetinfo;
  decltype(&::curl_easy_strerror) easyStrerror;
  decltype(&::curl_easy_pause) easyPause;
  decltype(&::curl_multi_init) multiInit;
  decltype(&::curl_multi_cleanup) multiCleanup;
  decltype(&::curl_multi_add_handle) multiAddHandle;
  decltype(&::curl_multi_remove_handle) multiRemoveHandle;
  decltype(&::curl_multi_perform) multiPerform;
  decltype(&::curl_multi_info_read) multiInfoRead;
  decltype(&::curl_multi_poll) multiPoll;
  decltype(&::curl_multi_wakeup) multiWakeup;
  decltype(&::curl_share_init) shareInit;
  decltype(&::curl_share_setopt) shareSetopt;
  decltype(&::curl_share_cleanup) shareCleanup;
  decltype(&::curl_slist_append) slistAppend;
  decltype(&::curl_slist_free_all) slistFreeAll;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) urlSet;
  decltype(&::curl_url_get) urlGet;
  decltype(&::curl_url_cleanup) urlCleanup;
  decltype(&::curl_free) free;

  // The library's file name for the ABI of the headers compiled against.
  static constexpr const char* fileName = "libcurl.so.4";

  // libcurl, loaded from fileName on the first call. Nothing when it cannot be loaded, said once on the
  // standard error: then no request can be sent and no URL parsed. Safe from any thread.
  static const CurlLibrary* get();

  // The table of `file`, loaded (and left loaded); nothing, and `why` set, when it cannot be loaded or lacks
  // one of the functions.
  static std::optional<CurlLibrary> load(const std::string& file, std::string& why);
};

// curl's text for an error code ("curl error <code>" when the library cannot be loaded).
std::string curlErrorText(CURLcode code);

}  // namespace quv::net
