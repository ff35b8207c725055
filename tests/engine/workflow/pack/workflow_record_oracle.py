# Builds each project record of the input in the record file's layout from its fields alone and prints it
# with Python's own JSON writer: json.dumps(indent=2, ensure_ascii=False) and one line feed.
import json
import sys

with open(sys.argv[1], encoding="utf-8") as f:
    records = [json.loads(line) for line in f if line.strip()]

out = []
for r in records:
    files = {}
    for path, digest, region, skipped in sorted(r["files"], key=lambda e: e[0].encode("utf-8")):
        entry = {"digest": digest}
        if region:
            entry["region"] = True
        if skipped:
            entry["skipped"] = True
        files[path] = entry
    agents = {}
    for agent_id, user, added in sorted(r["agents"], key=lambda e: e[0].encode("utf-8")):
        agents[agent_id] = {"gitlab_user": user, "added": added}
    doc = {
        "format": "quv-workflow-project/1",
        "pack": dict(zip(["name", "version", "pack_digest", "corrections_digest", "distribution_digest",
                          "source_revision"], r["pack"])),
        "gitlab": {"project": r["project"]},
        "files": files,
        "agents": agents,
    }
    if r["rebootstraps"]:
        entries = []
        for at, reason, project_id, before, after in r["rebootstraps"]:
            e = {"at": at, "reason": reason, "project_id": project_id}
            if before:
                e["lock_digest_before"] = before
            e["lock_digest"] = after
            entries.append(e)
        doc["rebootstraps"] = entries
    if r["initialization"] is not None:
        doc["initialization"] = r["initialization"]
    out.append(json.dumps(doc, indent=2, ensure_ascii=False) + "\n")

with open(sys.argv[2], "w", encoding="utf-8") as f:
    json.dump(out, f)
