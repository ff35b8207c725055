// "kept once" is named in this comment, which does not count.
inline constexpr const char* once = "kept once";
inline constexpr const char* twice = "kept twice";
