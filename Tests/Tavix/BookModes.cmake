# "--dump" and "--export-html" on the fixtures.
set(dumps ${CMAKE_CURRENT_SOURCE_DIR}/dump)

# Exact book dumps: an article over three pages (running heads gone, a paragraph joined across a
# page turn, a footnote, a figure with its picture, list items), two columns, a rotated page.
foreach(name article two-column one-column rotated)
  add_test(NAME Dump.${name}
    COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick> "-DARGS=--dump;${fixtures}/${name}.pdf"
            -DEXIT=0 -DSTDOUT_FILE=${dumps}/${name}.txt -P ${run})
endforeach()

# A scan is read through text recognition.
add_test(NAME Dump.scanThroughRecognition COMMAND $<TARGET_FILE:lorewick> --dump ${fixtures}/scan.pdf)
set_tests_properties(Dump.scanThroughRecognition PROPERTIES TIMEOUT 120
  PASS_REGULAR_EXPRESSION "^title: [^\n]*  pages: 1  scans: \\[0\\]\n(.*\n)?\\[p  p0\\] [^\n]*harbour master keeps a log[^\n]*\n(.*\n)?chunks: [1-9]")

set(dumpUsage "usage: Lorewick --dump in.pdf")
add_test(NAME Dump.refuses.noPath
  COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick> "-DARGS=--dump" -DEXIT=1 "-DSTDERR=${dumpUsage}" -P ${run})
add_test(NAME Dump.refuses.twoPaths
  COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick>
          "-DARGS=--dump;${fixtures}/one-column.pdf;${fixtures}/two-column.pdf" -DEXIT=1 "-DSTDERR=${dumpUsage}" -P ${run})
# What does not open as a PDF, or needs a password, cannot be read.
foreach(case not-a-pdf empty truncated encrypted no-such-file)
  add_test(NAME Dump.cannotRead.${case}
    COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick> "-DARGS=--dump;${fixtures}/${case}.pdf"
            -DEXIT=1 "-DSTDERR=cannot read ${fixtures}/${case}.pdf" -P ${run})
endforeach()
add_test(NAME Dump.cannotRead.relativePath
  COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick> "-DARGS=--dump;not-a-pdf.pdf"
          -DEXIT=1 "-DSTDERR=cannot read not-a-pdf.pdf" -P ${run}
  WORKING_DIRECTORY ${fixtures})

# The exported page: self-contained, with the book's headings, joined paragraphs, footnote and
# picture, and none of the running heads.
set(exportHtml ${CMAKE_CURRENT_SOURCE_DIR}/ExportHtml.cmake)
add_test(NAME ExportHtml.article
  COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick> -DIN=${fixtures}/article.pdf
          -DOUT=${CMAKE_CURRENT_BINARY_DIR}/article.html
          "-DCONTAINS=<title>Wind and Water at Three Quays</title>;<h1 class=\"s\" id=\"s0\" data-s=\"0\">Wind and Water at Three Quays</h1>;<h2 class=\"s\";compared with the wind that blew at the time;<aside class=\"note\"><span class=\"mark\">1</span>;<figure class=\"picture\"><img src=\"data:image/png;base64,iVBORw0KGgo;<figcaption><span class=\"s\";<p class=\"item\">;<style id=\"palette\">:root[data-theme=\"custom\"]"
          "-DLACKS=Harbour Studies 7;tavix-picture:;>17<;>18<" -P ${exportHtml})
add_test(NAME ExportHtml.scanThroughRecognition
  COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick> -DIN=${fixtures}/scan.pdf
          -DOUT=${CMAKE_CURRENT_BINARY_DIR}/scan.html "-DCONTAINS=harbour master keeps a log" -DICASE=1 -P ${exportHtml})
set_tests_properties(ExportHtml.scanThroughRecognition PROPERTIES TIMEOUT 120)

set(exportUsage "usage: Lorewick --export-html in.pdf out.html")
add_test(NAME ExportHtml.refuses.onePath
  COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick> "-DARGS=--export-html;${fixtures}/one-column.pdf"
          -DEXIT=1 "-DSTDERR=${exportUsage}" -P ${run})
add_test(NAME ExportHtml.refuses.threePaths
  COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick>
          "-DARGS=--export-html;${fixtures}/one-column.pdf;a.html;b.html" -DEXIT=1 "-DSTDERR=${exportUsage}" -P ${run})
add_test(NAME ExportHtml.cannotRead
  COMMAND ${CMAKE_COMMAND} -DLOREWICK=$<TARGET_FILE:lorewick>
          "-DARGS=--export-html;${fixtures}/not-a-pdf.pdf;${CMAKE_CURRENT_BINARY_DIR}/never.html"
          -DEXIT=1 "-DSTDERR=cannot read ${fixtures}/not-a-pdf.pdf" -P ${run})
# A folder that does not exist: the complaint names the file and the reason; nothing is left.
add_test(NAME ExportHtml.cannotWrite
  COMMAND sh -c "out=\"$1/no-such-folder/out.html\"; err=$(\"$0\" --export-html \"$2\" \"$out\" 2>&1 >/dev/null); rc=$?; printf '%s\\n' \"$err\"; [ $rc -eq 1 ] && case \"$err\" in \"cannot write $out: \"?*) true;; *) false;; esac && [ ! -e \"$out\" ]"
          $<TARGET_FILE:lorewick> ${CMAKE_CURRENT_BINARY_DIR} ${fixtures}/one-column.pdf)
