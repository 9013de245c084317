# Placeholder until the message pool generator lands: no generated sources.
set(SFX_POOL_SOURCE "")
