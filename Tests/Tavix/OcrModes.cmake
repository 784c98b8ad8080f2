# "--warm-ocr" on the real executable: the result line, and the exit status that goes with it.
set(warm_ocr_check [=[
out=$("$0" --warm-ocr); rc=$?
printf '%s\n' "$out"
[ "$rc" -eq "$1" ] && printf '%s\n' "$out" | grep -Eqx "warm-ocr ran=$2 [0-9]+\.[0-9]{2} s"
]=])
add_test(NAME WarmOcr.RunsAndSaysSo
  COMMAND sh -c "${warm_ocr_check}" $<TARGET_FILE:lorewick> 0 yes)
add_test(NAME WarmOcr.SaysWhenRecognitionCannotAnswer
  COMMAND sh -c "${warm_ocr_check}" $<TARGET_FILE:lorewick> 1 no)
set_tests_properties(WarmOcr.RunsAndSaysSo PROPERTIES ENVIRONMENT "LC_ALL=de_DE.UTF-8" TIMEOUT 120)
set_tests_properties(WarmOcr.SaysWhenRecognitionCannotAnswer PROPERTIES ENVIRONMENT "TESSDATA_PREFIX=/nonexistent" TIMEOUT 120)
