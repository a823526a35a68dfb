"""The Python checks' report, as checks.sh gives the shell's: one "ok - …" or "not ok - …" line per
check; all_passed() tells the exit code."""

results: list[bool] = []


def check(description: str, passed: bool) -> None:
    results.append(passed)
    print(f"{'ok' if passed else 'not ok'} - {description}")


def all_passed() -> bool:
    return all(results)
