stelvane_fuzz_target(fuzz_json JsonFuzz.cpp stelvane_web)
stelvane_fuzz_target(fuzz_form FormFuzz.cpp stelvane_web)
