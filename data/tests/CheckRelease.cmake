# The newest release in the metainfo must be the project's version, or software centres
# show a stale one. Releases are listed newest first.
file(READ "${METAINFO}" xml)
if(NOT xml MATCHES "<release version=\"([^\"]+)\"")
  message(FATAL_ERROR "${METAINFO}: no <release> entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${METAINFO}: newest release is ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()
# Software centres show what a release brought; an empty one reads as a placeholder.
if(NOT xml MATCHES "<release version=\"${VERSION}\"[^>]*>[ \n]*<description>[ \n]*<p>[^<]+</p>")
  message(FATAL_ERROR "${METAINFO}: release ${VERSION} has no description")
endif()
