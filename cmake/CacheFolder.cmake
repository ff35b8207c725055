# quv_cache_folder(<cache variable> <name> <doc>)
# The folder outside the checkout where the set-up scripts put what they fetch: the environment's
# <cache variable> when set, else $XDG_CACHE_HOME/quv/<name>, else ~/.cache/quv/<name>; kept in the cache.
function(quv_cache_folder variable name doc)
  if(DEFINED ENV{${variable}})
    set(folder "$ENV{${variable}}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(folder "$ENV{XDG_CACHE_HOME}/quv/${name}")
  else()
    set(folder "$ENV{HOME}/.cache/quv/${name}")
  endif()
  set(${variable} "${folder}" CACHE PATH "${doc}")
endfunction()
